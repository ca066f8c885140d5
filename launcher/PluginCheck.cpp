/*
 * Decides whether each plug-in counts as installed. CheckCopy first checks the plug-in's copy
 * under the local application-data folder, and the caller's KeyProbe is then asked for the
 * registration keys. Only a matching copy leads to the key lookups: a copy assumed installed
 * answers true and a missing one answers false, with no key asked for.
 */
#include "launcher/PluginCheck.h"

#include <string.h>

#include "Common/StringFormatter.h"
#include "Platform/File.h"

namespace Volux {

namespace {

// Answers the copy part of both checks; the registry part differs.
enum CopyVerdict { _COPY_ASSUMED_INSTALLED, _COPY_MISSING, _COPY_MATCHES };

// Without a reference, an absent installer means the plug-in is assumed installed. With the
// installer present, the copy must still be read and be non-empty, with nothing to compare it
// against.
CopyVerdict CheckCopy(const PluginCheckInput& input, const char16_t* copyName) {
    if (input.reference == nullptr) {
        if (!FileSystem::IsFile(Format(u"%ls\\voluxsetup.exe", input.currentFolder.Text())))
            return _COPY_ASSUMED_INSTALLED;
    }
    // An unknown application-data folder counts as missing, not as assumed installed.
    if (input.localAppData.IsEmpty())
        return _COPY_MISSING;
    ByteBuffer copy;
    if (!FileSystem::ReadFile(Format(u"%ls%ls", input.localAppData.Text(), copyName), copy) || copy.size == 0)
        return _COPY_MISSING;
    if (input.reference != nullptr &&
        (input.reference->size != copy.size || memcmp(input.reference->data, copy.data, copy.size) != 0))
        return _COPY_MISSING;
    return _COPY_MATCHES;
}

// Without a probe no key is found, so a matching copy then fails the check.
bool KeyExists(const PluginCheckInput& input, int root, const char16_t* subKey) {
    return input.keyExists != nullptr && input.keyExists(root, subKey, input.user);
}

} // namespace

bool ActiveXInstalled(const PluginCheckInput& input) {
    const CopyVerdict copy = CheckCopy(input, _ACTIVEX_COPY);
    if (copy != _COPY_MATCHES)
        return copy == _COPY_ASSUMED_INSTALLED;
    const bool control =
        KeyExists(input, _PLUGIN_CLASSES_ROOT, u"CLSID\\{4C1F9A27-5D3E-4B8A-9E21-7A6C0D5B3F18}\\InprocServer32") ||
        KeyExists(input, _PLUGIN_CLASSES_ROOT, u"CLSID\\{9D3B6E41-2A7F-4C5D-8B19-3E0F6A2C7D54}\\InprocServer32");
    return control && KeyExists(input, _PLUGIN_CLASSES_ROOT, u"TypeLib\\{6E8A2D13-B4C9-4F07-A35E-1D7B9C0E4A62}\\1.0");
}

bool NpapiInstalled(const PluginCheckInput& input, const char16_t* npapiKeyName) {
    const CopyVerdict copy = CheckCopy(input, _NPAPI_COPY);
    if (copy != _COPY_MATCHES)
        return copy == _COPY_ASSUMED_INSTALLED;
    // An empty key name would name the whole plug-in list: any browser's plug-in would pass.
    if (NonNull(npapiKeyName)[0] == 0 || Text::FindChar(npapiKeyName, u'\\') >= 0)
        return false;
    return KeyExists(input, _PLUGIN_CURRENT_USER, Format(u"SOFTWARE\\MozillaPlugins\\%ls", npapiKeyName));
}

} // namespace Volux
