/*
 * Checks how the launcher picks and prepares the game's install folder. IsPlainName guards the
 * application name. PlainInstallFolder and SetUpInstallFolder resolve a folder from install.inf,
 * from a data folder beside the program or from the profile's volux subfolder, and make it
 * current. ChooseInstallFolder picks by free space through injected drive callbacks and records
 * its pick in install.inf. The file tests run in a scratch folder standing in for the profile and
 * program folders.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/InstallFolder.h"
#include "launcher/InstallInf.h"

namespace Volux {
namespace {

// POSIX keeps no hidden attribute; where the system has one, the folder must carry it.
bool HiddenWhereTheSystemHides(const char16_t* folder) {
    // A probe file shows whether the file system keeps the hidden attribute at all; it is deleted
    // before the folder is checked.
    WString probe = Format(u"%ls\\hidden-probe", folder);
    FileSystem::WriteFile(probe.Text(), "x", 1);
    bool systemHides = FileSystem::SetHidden(probe.Text()) && FileSystem::IsHidden(probe.Text());
    FileSystem::DeleteFile(probe.Text());
    return !systemHides || FileSystem::IsHidden(folder);
}

using VoluxTest::Narrow;

// Empty names, names of dots and spaces only, separators, drive colons and network prefixes are
// rejected, while inner dots and non-ASCII letters pass.
TEST(InstallFolderTest, PlainNamesCannotLeaveTheirFolder) {
    struct NameCase {
        const char16_t* name;
        bool plain;
    };
    const NameCase cases[] = {
        {u"game", true},     {u"my game 2", true}, {u"游戏", true},      {u"game.v2", true},
        {u"", false},        {u".", false},        {u"..", false},       {u"...", false},
        {u". .", false},     {u"..\\x", false},    {u"a/b", false},      {u"c:x", false},
        {u"\\\\host", false},
    };
    for (const NameCase& row : cases)
        EXPECT_EQ(IsPlainName(row.name), row.plain) << Narrow(row.name);
}

// Drives where only c: exists, with the free space the test sets; counts its measurements.
struct OneDrive {
    _qword freeBytes = 0;
    int measurements = 0;

    // The callbacks follow the context pointer: only c: exists, the two middle callbacks answer
    // false, and the last counts each free-space request before answering freeBytes.
    DriveServices Services() {
        return {this, [](void*, const char16_t* root) { return root[0] == u'c'; },
                [](void*, const char16_t*) { return false; }, [](void*, const char16_t*) { return false; },
                [](void* context, const char16_t*) {
                    OneDrive& self = *static_cast<OneDrive*>(context);
                    self.measurements++;
                    return self.freeBytes;
                }};
    }
};

// A scratch folder that stands for the profile, the program's folder and anything else; the
// current folder is restored before the scratch folder goes.
class InstallFolderFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.IsReady());
        profile = scratch.At(u"profile");
        module = scratch.At(u"program");
        ASSERT_TRUE(FileSystem::CreateDirectories(profile));
        ASSERT_TRUE(FileSystem::CreateDirectories(module));
    }

    WString Inf() const { return InstallInfPath(profile, u"game"); }
    WString Default() const { return Format(u"%ls\\volux\\game", profile.Text()); }
    static bool SameFolder(const WString& a, const WString& b) { return a.Compare(b, false) == 0; }

    VoluxTest::ScratchFolder scratch;
    VoluxTest::CurrentFolderGuard currentFolder;  // after scratch: restored before it is removed
    WString profile;
    WString module;
};

// With no install.inf the default is used, and an install.inf naming an existing folder wins. Once
// that folder is gone the default returns, and with the last argument true the current folder is
// used instead.
TEST_F(InstallFolderFileTest, PlainResolutionPrefersAnExistingFolderNamedByInstallInf) {
    EXPECT_TRUE(PlainInstallFolder(profile, u"game", false) == Default());

    WString elsewhere = scratch.At(u"elsewhere");
    ASSERT_TRUE(FileSystem::CreateDirectories(elsewhere));
    ASSERT_TRUE(WriteInstallInf(Inf(), elsewhere));
    EXPECT_TRUE(PlainInstallFolder(profile, u"game", false) == elsewhere);

    ASSERT_TRUE(FileSystem::RemoveDirectoryTree(elsewhere));
    EXPECT_TRUE(PlainInstallFolder(profile, u"game", false) == Default());

    // The assertion treats an empty previous folder as a failed change.
    ASSERT_TRUE(FileSystem::ChangeDirectory(module).Length() > 0);
    EXPECT_TRUE(SameFolder(PlainInstallFolder(profile, u"game", true), FileSystem::CurrentDirectory()));
}

TEST_F(InstallFolderFileTest, AnApplicationNameThatLeavesTheProfileIsIgnored) {
    VoluxTest::LogCapture log;
    // A name that climbs out of the profile falls back to the volux folder itself, with no
    // application subfolder, and is logged.
    WString folder = PlainInstallFolder(profile, u"..\\..\\escape", false);
    EXPECT_TRUE(folder == Format(u"%ls\\volux", profile.Text())) << Narrow(folder.Text());
    EXPECT_NE(log.trace.find(u"[MC] Application name ..\\..\\escape is not a folder name"), std::u16string::npos);
}

TEST_F(InstallFolderFileTest, StartUpWithCurrentPathUsesTheHiddenDataFolder) {
    WString data = Format(u"%ls\\data", module.Text());
    // With the flag set, the data folder beside the program is created, hidden where possible and
    // made current, and no install.inf is written.
    WString current = SetUpInstallFolder(profile, u"game", module, true);
    EXPECT_TRUE(SameFolder(current, data)) << Narrow(current.Text());
    EXPECT_TRUE(SameFolder(FileSystem::CurrentDirectory(), data));
    EXPECT_TRUE(FileSystem::IsDirectory(data.Text()));
    EXPECT_TRUE(HiddenWhereTheSystemHides(data.Text()));
    EXPECT_FALSE(FileSystem::IsFile(Inf()));
}

TEST_F(InstallFolderFileTest, StartUpAdoptsAnExistingDataFolderOnlyWithoutInstallInf) {
    WString data = Format(u"%ls\\data", module.Text());
    ASSERT_TRUE(FileSystem::CreateDirectories(data));
    // With no install.inf, an existing data folder is taken and then recorded in install.inf.
    WString current = SetUpInstallFolder(profile, u"game", module, false);
    EXPECT_TRUE(SameFolder(current, data)) << Narrow(current.Text());
    EXPECT_TRUE(ReadInstallInf(Inf()) == data);

    // Once install.inf exists it decides, even when it no longer names a folder.
    WString other = scratch.At(u"other");
    ASSERT_TRUE(WriteInstallInf(Inf(), other));
    // The data folder still exists, but an install.inf naming a missing folder sends the choice to
    // the default, which is created.
    current = SetUpInstallFolder(profile, u"game", module, false);
    EXPECT_TRUE(SameFolder(current, Default())) << Narrow(current.Text());
    EXPECT_TRUE(FileSystem::IsDirectory(Default()));
}

TEST_F(InstallFolderFileTest, StartUpWithoutDataFolderCreatesThePlainFolder) {
    // Without the flag or a data folder the default folder is created and made current, and
    // neither install.inf nor a data folder appears.
    WString current = SetUpInstallFolder(profile, u"game", module, false);
    EXPECT_TRUE(SameFolder(current, Default())) << Narrow(current.Text());
    EXPECT_TRUE(SameFolder(FileSystem::CurrentDirectory(), Default()));
    EXPECT_FALSE(FileSystem::IsFile(Inf()));
    EXPECT_FALSE(FileSystem::IsDirectory(Format(u"%ls\\data", module.Text())));
}

TEST_F(InstallFolderFileTest, FreeSpaceChoiceOnTheSystemDriveIsTheProfileFolder) {
    struct SpaceCase {
        const char* what;
        _qword freeBytes;
    };
    // c: is the only drive: with room the profile folder, without it the profile folder too
    // (nothing else qualifies); either way the choice is recorded.
    const SpaceCase cases[] = {{"room on c:", 901 * _BYTES_PER_MEGABYTE}, {"exactly full", 900 * _BYTES_PER_MEGABYTE}};
    for (const SpaceCase& row : cases) {
        SCOPED_TRACE(row.what);
        // Removing the volux folder also removes the previous row's install.inf, so each row
        // chooses afresh.
        FileSystem::RemoveDirectoryTree(Format(u"%ls\\volux", profile.Text()));
        OneDrive drive;
        drive.freeBytes = row.freeBytes;
        // The 900 megabytes needed are met by 901 but not by exactly 900, yet c: is chosen either
        // way after one measurement.
        WString chosen = ChooseInstallFolder(profile, u"game", 900, drive.Services());
        // install.inf holds the path as two-byte units with no terminator or line end, so its size
        // is twice the path's length.
        EXPECT_TRUE(chosen == Default()) << Narrow(chosen.Text());
        EXPECT_EQ(drive.measurements, 1);
        // install.inf names the folder only once the caller has created it.
        EXPECT_EQ(scratch.Get(u"profile\\volux\\game\\install.inf").size(), size_t(Default().Length()) * 2);
    }
}

TEST_F(InstallFolderFileTest, FreeSpaceChoiceOnAnotherDriveNamesThatDrive) {
    // d: is created-and-measured on the fake, c: is full.
    struct TwoDrives {
        static bool Exists(void*, const char16_t* root) { return root[0] == u'c' || root[0] == u'd'; }
        static bool No(void*, const char16_t*) { return false; }
        static _qword Free(void*, const char16_t* root) { return root[0] == u'd' ? 2000 * _BYTES_PER_MEGABYTE : 0; }
    };
    // Both drives exist, c: reports no free space and d: 2000 megabytes, so d: gets the volux
    // folder at its root.
    DriveServices drives = {nullptr, TwoDrives::Exists, TwoDrives::No, TwoDrives::No, TwoDrives::Free};
    WString chosen = ChooseInstallFolder(profile, u"game", 900, drives);
    EXPECT_TRUE(chosen == u"d:\\volux\\game") << Narrow(chosen.Text());
    // Each ASCII character becomes its low byte followed by a zero, the little-endian form
    // install.inf must hold with nothing appended. It is written although d: was never created.
    std::string expected;
    for (const char16_t* at = u"d:\\volux\\game"; *at != 0; at++)
        expected += std::string{char(*at), '\0'};
    EXPECT_EQ(scratch.Get(u"profile\\volux\\game\\install.inf"), expected);
}

TEST_F(InstallFolderFileTest, FreeSpaceChoiceKeepsAnExistingNamedFolderWithoutMeasuring) {
    WString elsewhere = scratch.At(u"elsewhere");
    ASSERT_TRUE(FileSystem::CreateDirectories(elsewhere));
    ASSERT_TRUE(WriteInstallInf(Inf(), elsewhere));
    OneDrive drive;
    // A folder named by install.inf that exists is kept without asking for free space.
    EXPECT_TRUE(ChooseInstallFolder(profile, u"game", 900, drive.Services()) == elsewhere);
    EXPECT_EQ(drive.measurements, 0);

    // A named folder that is gone is chosen anew and install.inf rewritten.
    ASSERT_TRUE(FileSystem::RemoveDirectoryTree(elsewhere));
    // Once it is gone, free space is measured again and the choice falls to the default.
    drive.freeBytes = 5000 * _BYTES_PER_MEGABYTE;
    EXPECT_TRUE(ChooseInstallFolder(profile, u"game", 900, drive.Services()) == Default());
    EXPECT_EQ(drive.measurements, 1);
    ASSERT_TRUE(FileSystem::CreateDirectories(Default()));
    EXPECT_TRUE(ReadInstallInf(Inf()) == Default());
}

TEST_F(InstallFolderFileTest, FreeSpaceChoiceWithoutApplicationNameIsTheCurrentFolder) {
    ASSERT_TRUE(FileSystem::ChangeDirectory(module).Length() > 0);
    OneDrive drive;
    // An empty application name skips the choice: the current folder is returned, nothing is
    // measured and no volux folder is made under the profile.
    EXPECT_TRUE(SameFolder(ChooseInstallFolder(profile, u"", 900, drive.Services()), FileSystem::CurrentDirectory()));
    EXPECT_EQ(drive.measurements, 0);
    EXPECT_FALSE(FileSystem::IsDirectory(Format(u"%ls\\volux", profile.Text())));
}

} // namespace
} // namespace Volux
