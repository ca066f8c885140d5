/*
 * Tests how the ActiveX and NPAPI presence checks decide from three inputs: files put in a scratch
 * folder, an optional reference copy of the plug-in bytes, and a registry probe that answers from
 * a set of key names. Each table row builds a fresh folder and input, then runs both checks on it.
 * The second test feeds key names that the probe would accept and expects the check to refuse them
 * anyway.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/PluginCheck.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

using KeySet = std::set<std::u16string>;

// Answers the checks' registry queries from the KeySet passed through user. The root picks an HKCR
// or HKCU prefix, so a key listed under the other root is not found; the wrong-root row relies on
// this.
bool Probe(int root, const char16_t* subKey, void* user) {
    const KeySet& keys = *static_cast<const KeySet*>(user);
    return keys.count((root == _PLUGIN_CLASSES_ROOT ? u"HKCR\\" : u"HKCU\\") + std::u16string(subKey)) != 0;
}

// Either of the two class ids counts for the control, as the "second class id serves" row shows.
const char16_t* const _CONTROL_KEY = u"HKCR\\CLSID\\{4C1F9A27-5D3E-4B8A-9E21-7A6C0D5B3F18}\\InprocServer32";
const char16_t* const _OLD_CONTROL_KEY = u"HKCR\\CLSID\\{9D3B6E41-2A7F-4C5D-8B19-3E0F6A2C7D54}\\InprocServer32";
const char16_t* const _TYPE_LIBRARY_KEY = u"HKCR\\TypeLib\\{6E8A2D13-B4C9-4F07-A35E-1D7B9C0E4A62}\\1.0";
const char16_t* const _NPAPI_KEY = u"HKCU\\SOFTWARE\\MozillaPlugins\\@volux/game";

TEST(PluginCheckTest, CopiesReferencesAndKeysDecide) {
    struct CheckCase {
        const char* name;
        bool reference;      // the program carries "REF" as the reference copy
        bool installer;      // voluxsetup.exe in the current folder
        const char* copy;    // the copy's bytes under the local application data; null = none
        KeySet keys;
        bool activeX;
        bool npapi;
    };
    const KeySet all = {_CONTROL_KEY, _TYPE_LIBRARY_KEY, _NPAPI_KEY};
    // With no reference and no installer, both checks pass with no keys at all. Otherwise the copy
    // must exist and, given a reference, match it byte for byte: "OLD", "REFX", "" and a missing
    // copy all fail. ActiveX also needs a class key plus the type library; NPAPI needs only its
    // own key.
    const CheckCase cases[] = {
        {"no reference, no installer: nothing to set up", false, false, nullptr, {}, true, true},
        {"no reference, installer waiting, no copy", false, true, nullptr, all, false, false},
        {"no reference, installer, copy and keys", false, true, "ANY", all, true, true},
        {"reference, copy equal, keys", true, false, "REF", all, true, true},
        {"reference, copy differs", true, false, "OLD", all, false, false},
        {"reference, copy longer", true, false, "REFX", all, false, false},
        {"reference, copy empty", true, false, "", all, false, false},
        {"reference, copy missing", true, false, nullptr, all, false, false},
        {"second class id serves", true, false, "REF", {_OLD_CONTROL_KEY, _TYPE_LIBRARY_KEY, _NPAPI_KEY}, true, true},
        {"class without type library", true, false, "REF", {_CONTROL_KEY, _NPAPI_KEY}, false, true},
        {"type library without class", true, false, "REF", {_TYPE_LIBRARY_KEY}, false, false},
        {"keys under the wrong root", true, false, "REF",
         {u"HKCU\\CLSID\\{4C1F9A27-5D3E-4B8A-9E21-7A6C0D5B3F18}\\InprocServer32",
          u"HKCR\\SOFTWARE\\MozillaPlugins\\@volux/game"},
         false, false},
    };
    for (const CheckCase& row : cases) {
        // A fresh folder for each row keeps one row's files out of the next.
        VoluxTest::ScratchFolder folder;
        ASSERT_TRUE(folder.IsReady());
        if (row.installer) {
            ASSERT_TRUE(folder.Put(u"current\\voluxsetup.exe", "MZ"));
        }
        if (row.copy != nullptr) {
            // Both plug-in files get the same bytes, so one row drives both checks.
            ASSERT_TRUE(folder.Put(u"local\\Volux\\voluxgame.ocx", row.copy));
            ASSERT_TRUE(folder.Put(u"local\\Volux\\npvoluxgame.dll", row.copy));
        }
        ByteBuffer reference;
        // Exactly the three bytes "REF", with no terminator, so the "REFX" row differs only in
        // length.
        reference.Allocate(3);
        memcpy(reference.data, "REF", 3);
        PluginCheckInput input;
        input.reference = row.reference ? &reference : nullptr;
        input.currentFolder = folder.At(u"current");
        input.localAppData = folder.At(u"local");
        input.keyExists = &Probe;
        // Probe only reads the set; the cast just fits the void pointer.
        input.user = const_cast<KeySet*>(&row.keys);
        EXPECT_EQ(ActiveXInstalled(input), row.activeX) << row.name;
        EXPECT_EQ(NpapiInstalled(input, u"@volux/game"), row.npapi) << row.name;
    }
}

TEST(PluginCheckTest, AnNpapiKeyNameThatIsNoSingleKeyNeverPasses) {
    VoluxTest::ScratchFolder folder;
    ASSERT_TRUE(folder.Put(u"local\\Volux\\npvoluxgame.dll", "REF"));
    ASSERT_TRUE(folder.Put(u"current\\voluxsetup.exe", "MZ"));
    // Any plug-in of any browser makes "SOFTWARE\MozillaPlugins" exist.
    KeySet keys = {u"HKCU\\SOFTWARE\\MozillaPlugins\\", u"HKCU\\SOFTWARE\\MozillaPlugins\\a\\b"};
    PluginCheckInput input;
    input.currentFolder = folder.At(u"current");
    input.localAppData = folder.At(u"local");
    input.keyExists = &Probe;
    input.user = &keys;
    // The set answers yes for an empty name and for a name with a separator, so only the check's
    // own refusal makes these fail.
    EXPECT_FALSE(NpapiInstalled(input, u""));
    EXPECT_FALSE(NpapiInstalled(input, u"a\\b"));
}

} // namespace
} // namespace Volux
