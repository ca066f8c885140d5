/*
 * Tests InstallPreloadPack, which copies a pack folder's files from beside the program into an
 * install folder and merges the pack's archive into the installed one. Each test lays out the
 * program and install folders in a scratch folder and writes pack files through Pack. It then runs
 * the install and reads the results back through Installed, where "<missing>" marks an absent
 * file. The fixture owns the ResourceManager that the merge goes through, so that manager lasts
 * only as long as one test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/StringFormatter.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "Storage/HashArchive.h"
#include "Storage/ResourceManager.h"
#include "launcher/PreloadPack.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// The program's folder with a pack folder "pack", and an install folder.
class PreloadPackTest : public testing::Test {
protected:
    // Only the install folder is made here. The program folder and its pack folder exist only once
    // Pack has written into them, so a test that never calls Pack runs against a pack folder that
    // is not there.
    void SetUp() override {
        ASSERT_TRUE(scratch.IsReady());
        module = scratch.At(u"program");
        install = scratch.At(u"install");
        ASSERT_TRUE(FileSystem::CreateDirectories(install));
    }
    void Pack(const char16_t* name, const std::string& bytes) {
        ASSERT_TRUE(scratch.Put(Format(u"program\\pack\\%ls", name), bytes));
    }
    std::string Installed(const char16_t* name) { return scratch.Get(Format(u"install\\%ls", name)); }

    // The merge goes through the process's resource manager: this one, gone with the test, so no
    // later test finds a manager it did not make.
    ResourceManager manager;
    VoluxTest::ScratchFolder scratch;
    WString module;
    WString install;
};

TEST_F(PreloadPackTest, AFreshInstallGetsEveryFileThePackHas) {
    Pack(u"volux3d.lod", "loader");
    Pack(u"game.qob", "blocks");
    Pack(u"game.qod", "archive");
    // This file's base name differs from the pack name passed below, so it must stay behind. The
    // loader, volux3d.lod, is copied even though it is not named after "game".
    Pack(u"other.qoc", "not this pack");
    EXPECT_TRUE(InstallPreloadPack(module, install, u"pack", u"game"));
    EXPECT_EQ(Installed(u"volux3d.lod"), "loader");
    EXPECT_EQ(Installed(u"game.qob"), "blocks");
    EXPECT_EQ(Installed(u"game.qod"), "archive");
    // The pack had no game.qoc, so no file of that name may appear in the install folder.
    EXPECT_EQ(Installed(u"game.qoc"), "<missing>");
    EXPECT_EQ(Installed(u"other.qoc"), "<missing>");
}

TEST_F(PreloadPackTest, AnEmptyOrMissingPackIsNoFailure) {
    EXPECT_TRUE(InstallPreloadPack(module, install, u"pack", u"game"));
    // A pack folder that does not exist counts as success, just as an empty one does.
    EXPECT_TRUE(InstallPreloadPack(module, install, u"nowhere", u"game"));
    EXPECT_EQ(Installed(u"game.qod"), "<missing>");
}

TEST_F(PreloadPackTest, AnArchiveThatCannotBeOpenedIsNotMerged) {
    // The pack's game.qod holds plain text rather than an archive, so opening it for the merge
    // fails.
    Pack(u"game.qoc", "new companion");
    Pack(u"game.qod", "pack archive");
    ASSERT_TRUE(scratch.Put(u"install\\game.qod", "installed archive"));
    VoluxTest::LogCapture log;
    // A merge that fails makes the whole call return false, and the installed archive keeps its
    // own bytes.
    EXPECT_FALSE(InstallPreloadPack(module, install, u"pack", u"game"));
    EXPECT_EQ(Installed(u"game.qod"), "installed archive");
    // The files before the archive are copied all the same.
    EXPECT_EQ(Installed(u"game.qoc"), "new companion");
    // The failure is written to the trace log under the "[MC]" prefix.
    EXPECT_NE(log.trace.find(u"[MC] Preload pack "), std::u16string::npos) << Narrow(log.trace);
    EXPECT_NE(log.trace.find(u"not merged into "), std::u16string::npos) << Narrow(log.trace);
}

TEST_F(PreloadPackTest, APackArchiveIsMergedIntoTheInstalledOne) {
    {
        // Both archives are made inside their own block, so neither object still exists when the
        // install opens the files.
        CriticalSection lock;
        HashArchive pack(&lock, u""), installed(&lock, u"");
        ASSERT_TRUE(pack.Create(scratch.At(u"program\\pack\\game.qod"), 4));
        ASSERT_TRUE(installed.Create(scratch.At(u"install\\game.qod"), 4));
        ASSERT_TRUE(pack.WriteResource(u"new.bin", "from pack", 9, Md5Digest()));
        ASSERT_TRUE(installed.WriteResource(u"own.bin", "own", 3, Md5Digest()));
    }
    VoluxTest::LogCapture log;
    EXPECT_TRUE(InstallPreloadPack(module, install, u"pack", u"game"));
    CriticalSection lock;
    HashArchive merged(&lock, u"");
    // The reopened installed archive holds its own resource and the pack's. This shows that the
    // merge adds to the installed archive rather than replacing it.
    ASSERT_TRUE(merged.Open(scratch.At(u"install\\game.qod"), false, 0));
    EXPECT_TRUE(merged.HasResource(u"new.bin"));
    EXPECT_TRUE(merged.HasResource(u"own.bin"));
}

TEST_F(PreloadPackTest, APackNameThatLeavesTheInstallFolderIsRefused) {
    Pack(u"volux3d.lod", "loader");
    ASSERT_TRUE(scratch.Put(u"program\\x.qod", "outside"));
    VoluxTest::LogCapture log;
    // A pack name that reaches outside the folder is refused before anything is copied. The loader
    // stays out of the install folder, and no x.qod appears beside the scratch folders.
    EXPECT_FALSE(InstallPreloadPack(module, install, u"pack", u"..\\x"));
    EXPECT_EQ(scratch.Get(u"x.qod"), "<missing>");
    EXPECT_EQ(Installed(u"volux3d.lod"), "<missing>");
    EXPECT_NE(log.trace.find(u"[MC] Preload pack name ..\\x is not a file name"), std::u16string::npos);
}

} // namespace
} // namespace Volux
