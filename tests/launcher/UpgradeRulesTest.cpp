#include <gtest/gtest.h>

#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Support/LogCapture.h"
#include "launcher/UpgradeRules.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// The accepted form of a digest: 32 hex digits in lower case.
constexpr const char16_t* _DIGEST = u"0123456789abcdef0123456789abcdef";

TEST(UpgradeRulesTest, DigestTextIsTrimmedAndMustBeThirtyTwoHexDigits) {
    struct DigestCase {
        const char16_t* received;
        // A null here means the text is refused and the output must keep its earlier value.
        const char16_t* accepted;  // null = refused
    };
    const DigestCase cases[] = {
        {u"0123456789abcdef0123456789abcdef", _DIGEST},
        {u" \t0123456789abcdef0123456789abcdef\r\n", _DIGEST},
        {u"0123456789ABCDEF0123456789ABCDEF\n", _DIGEST},
        {u"0123456789abcdef0123456789abcde", nullptr},    // 31
        {u"0123456789abcdef0123456789abcdef0", nullptr},  // 33
        {u"0123456789abcdef 123456789abcdef", nullptr},   // a space inside
        {u"..\\..\\..\\..\\windows\\system32\\x", nullptr},
        {u"0123456789abcdef0123456789abcdeg", nullptr},
        {u"", nullptr},
        {u" \r\n", nullptr},
        {u"\uFEFF0123456789abcdef0123456789abcdef", nullptr},  // a byte-order mark
    };
    for (const DigestCase& c : cases) {
        // "untouched" shows that a refused text leaves the output alone.
        WString digest(u"untouched");
        const bool accepted = ReadDigestText(WString(c.received), digest);
        EXPECT_EQ(accepted, c.accepted != nullptr) << Narrow(c.received);
        // Upper-case digits come back lower-cased, while surrounding spaces, tabs and line ends
        // are trimmed away.
        EXPECT_EQ(Narrow(digest.Text()), Narrow(c.accepted != nullptr ? c.accepted : u"untouched")) << Narrow(c.received);
    }
}

TEST(UpgradeRulesTest, CommandLinePathLosesSpacesAndOnePairOfQuotes) {
    // Outer spaces go first, then one pair of quotes, so a quoted path with a space keeps its
    // space.
    EXPECT_EQ(Narrow(CommandLinePath(u"  \"C:\\Users\\A B\\x.exe\" ").Text()), "C:\\Users\\A B\\x.exe");
    EXPECT_EQ(Narrow(CommandLinePath(u"C:\\x.exe").Text()), "C:\\x.exe");
    // A lone quote is not a pair, so it stays.
    EXPECT_EQ(Narrow(CommandLinePath(u"\"").Text()), "\"");
    EXPECT_EQ(Narrow(CommandLinePath(u"").Text()), "");
}

// A folder that is a full path on the platform the test runs on, with a space in it.
WString Base() { return Path::JoinPath(FileSystem::TemporaryFolder(), u"Player One"); }

// The name in the folder as given: JoinPath would tidy away the parts the rules must see.
WString In(const WString& folder, const char16_t* name) { return Format(u"%ls\\%ls", folder.Text(), name); }

TEST(UpgradeRulesTest, OnlyTheOwnTemporaryBuildMayBeDeleted) {
    const WString profile = Base();
    const WString good = UpgradeBuildPath(profile, u"game", u"micro", _DIGEST);
    EXPECT_EQ(Narrow(good.Text()), Narrow(Format(u"%ls\\volux\\game\\micro[%ls].exe", profile.Text(), _DIGEST).Text()));
    struct PathCase {
        WString path;
        bool allowed;
    };
    const PathCase cases[] = {
        {good, true},
        {UpgradeBuildPath(profile, u"game", u"micro", u"FEDCBA9876543210FEDCBA9876543210"), true},
        {UpgradeBuildPath(profile, u"game", u"micro", u"0123456789abcdef0123456789abcde"), false},
        {UpgradeBuildPath(profile, u"game", u"micro", u"0123456789abcdef0123456789abcdeg"), false},
        {UpgradeBuildPath(profile, u"other", u"micro", _DIGEST), false},
        {UpgradeBuildPath(profile, u"game", u"micro2", _DIGEST), false},
        {Format(u"%ls\\volux\\game\\..\\game\\micro[%ls].exe", profile.Text(), _DIGEST), false},
        {Format(u"%ls\\volux\\game\\micro[%ls].dll", profile.Text(), _DIGEST), false},
        {Format(u"%ls\\volux\\game\\micro.exe", profile.Text()), false},
        {Format(u"%ls\\mc.cfg", profile.Text()), false},
        // Almost the shape: trailing dot or space, no digest, a prefix, another profile.
        {Format(u"%ls\\volux\\game\\micro[%ls].exe.", profile.Text(), _DIGEST), false},
        {Format(u"%ls\\volux\\game\\micro[%ls].exe ", profile.Text(), _DIGEST), false},
        {Format(u"%ls\\volux\\game\\micro[].exe", profile.Text()), false},
        {Format(u"%ls\\volux\\game\\micro%ls.exe", profile.Text(), _DIGEST), false},
        {Format(u"\\\\?\\%ls", good.Text()), false},
        {UpgradeBuildPath(In(profile, u"Other"), u"game", u"micro", _DIGEST), false},
        {WString(u"volux\\game\\micro[0123456789abcdef0123456789abcdef].exe"), false},
        {WString(u""), false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(IsUpgradeBuildPath(c.path, profile, u"game", u"micro"), c.allowed) << Narrow(c.path.Text());
}

TEST(UpgradeRulesTest, CopyGoesOnlyOntoTheOwnProgramName) {
    // The program's name is allowed in two folders only: the install folder and the folder of the
    // running module.
    const WString install = In(Base(), u"volux\\game");
    const WString module = In(Base(), u"Downloads");
    struct PathCase {
        WString path;
        bool allowed;
    };
    // Refused cases: another name, an added suffix, a subfolder, any "." or ".." part, a doubled
    // separator, another folder, a bare name and empty text.
    const PathCase cases[] = {
        {In(install, u"micro.exe"), true},
        {In(module, u"micro.exe"), true},
        {In(install, u"other.exe"), false},
        {In(install, u"micro.exe.old"), false},
        {In(install, u"sub\\micro.exe"), false},
        {In(install, u"..\\micro.exe"), false},
        {In(install, u"sub\\..\\micro.exe"), false},
        {In(install, u".\\micro.exe"), false},
        {In(install, u"\\micro.exe"), false},
        {In(FileSystem::TemporaryFolder(), u"micro.exe"), false},
        {WString(u"micro.exe"), false},
        {WString(u""), false},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(IsCopyTarget(c.path, u"micro.exe", install, module), c.allowed) << Narrow(c.path.Text());
    // Folders given with a trailing separator or '/' name the same folders.
    WString slashed(module.Text());
    // The module folder written with forward slashes, together with an install folder that ends in
    // a separator, must name the same folders.
    slashed.ReplaceAll(u"\\", u"/");
    EXPECT_TRUE(IsCopyTarget(In(install, u"micro.exe"), u"micro.exe", install + u"\\", slashed));
    EXPECT_TRUE(IsCopyTarget(In(module, u"micro.exe"), u"micro.exe", install + u"\\", slashed));
    // A program without a name has no copy target.
    EXPECT_FALSE(IsCopyTarget(In(install, u"micro.exe"), u"", install, module));
}

} // namespace
} // namespace Volux
