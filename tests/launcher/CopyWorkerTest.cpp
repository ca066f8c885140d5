/*
 * Checks the launcher's copy step. VirtualizedFolder maps an install folder into a profile's
 * virtualised store, and RunCopyJob copies the game's files from that store, together with the
 * program, into the install folder and returns how many files it copied. The CopyJobTest fixture
 * builds a scratch profile, program folder and install folder, writes the program, and keeps the
 * store path. Each test then seeds the store with Store and reads the results back with Installed.
 * The tests cover which names are copied, when nothing is copied, a failed copy, names that would
 * leave the install folder, and the threaded CopyWorker.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Common/StringFormatter.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/CopyWorker.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

TEST(CopyWorkerTest, VirtualizedFolderDropsTheDriveColon) {
    // Only the install folder's drive loses its colon, so D:\Games becomes the segment D\Games
    // under Virtualized; the profile path keeps its own drive as is.
    WString folder = VirtualizedFolder(u"C:\\Users\\p", u"D:\\Games\\volux\\game");
    EXPECT_TRUE(folder ==
                u"C:\\Users\\p\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files\\Virtualized\\D\\Games"
                u"\\volux\\game")
        << Narrow(folder.Text());
}

// A profile with a virtualised store, a program folder with the program, an install folder.
class CopyJobTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.IsReady());
        job.profileFolder = scratch.At(u"profile");
        job.programFolder = scratch.At(u"program");
        job.programPath = scratch.At(u"program\\micro.exe");
        job.installFolder = scratch.At(u"install");
        job.resName = u"game";
        job.fileName = u"mygame";
        // This is computed once from the profile and install folders, so tests that later change
        // programFolder still seed and compare against the same store.
        store = VirtualizedFolder(job.profileFolder, job.installFolder);
        ASSERT_TRUE(scratch.Put(u"program\\micro.exe", "MZ program"));
    }

    // Puts a file into the virtualised store.
    void Store(const char16_t* name, const std::string& bytes) {
        // The name is appended unchanged, separators and .. included, which lets the traversal
        // test place a file outside the store.
        WString path = Format(u"%ls\\%ls", store.Text(), name);
        ASSERT_TRUE(FileSystem::WriteFile(path, bytes.data(), _dword(bytes.size()))) << Narrow(path.Text());
    }
    // A file that does not exist reads back as the text <missing>, which is what the negative
    // checks compare against.
    std::string Installed(const char16_t* name) { return scratch.Get(Format(u"install\\%ls", name)); }

    VoluxTest::ScratchFolder scratch;
    CopyJob job;
    WString store;
};

TEST_F(CopyJobTest, CopiesTheStoredGameFilesAndTheProgram) {
    Store(u"install.inf", "inf");
    Store(u"volux3d.lod", "loader");
    Store(u"game.qod", "archive");
    Store(u"other.qod", "not ours");
    VoluxTest::LogCapture log;
    // The count is 4: install.inf, volux3d.lod and game.qod (resName plus .qod), plus the program
    // installed as fileName.exe. other.qod has a different stem and stays behind, and the absent
    // .qob and .qoc files are not counted.
    EXPECT_EQ(RunCopyJob(job), 4);
    EXPECT_EQ(Installed(u"install.inf"), "inf");
    EXPECT_EQ(Installed(u"volux3d.lod"), "loader");
    EXPECT_EQ(Installed(u"game.qod"), "archive");
    EXPECT_EQ(Installed(u"mygame.exe"), "MZ program");
    EXPECT_EQ(Installed(u"volux3d.qob"), "<missing>");
    EXPECT_EQ(Installed(u"game.qoc"), "<missing>");
    EXPECT_EQ(Installed(u"other.qod"), "<missing>");
    // The only trace expected is the start line naming the program folder and the install folder,
    // so successful copies add nothing to the log.
    std::u16string expected = Format(u"[MC] CopyThreadProc startpath: %ls, voluxpath: %ls\n", job.programFolder.Text(),
                                     job.installFolder.Text())
                                  .Text();
    EXPECT_EQ(log.trace, expected) << Narrow(log.trace);
}

TEST_F(CopyJobTest, NothingIsCopiedWhenTheProgramRunsFromTheInstallFolderOrTheStore) {
    Store(u"volux3d.lod", "loader");
    struct Where {
        const char* what;
        WString programFolder;
    };
    // The match must ignore case and a trailing separator: the lower-cased install path with a
    // backslash appended still counts as the install folder.
    WString installOtherCase(job.installFolder);
    installOtherCase.ToLower();
    const Where cases[] = {
        {"install folder", job.installFolder},
        {"install folder, other case, trailing separator", installOtherCase + u"\\"},
        {"virtualised store", store},
    };
    for (const Where& row : cases) {
        SCOPED_TRACE(row.what);
        job.programFolder = row.programFolder;
        // Zero copies, with the loader still missing from install, shows that the whole job is
        // skipped and not just the program.
        EXPECT_EQ(RunCopyJob(job), 0);
        EXPECT_EQ(Installed(u"volux3d.lod"), "<missing>");
    }
}

TEST_F(CopyJobTest, AFailedCopyIsLoggedAndTheOthersStillHappen) {
    Store(u"volux3d.lod", "loader");
    Store(u"game.qoc", "companion");
    // A folder in the way of the loader's copy.
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"install\\volux3d.lod")));
    VoluxTest::LogCapture log;
    // The result of 2 counts game.qoc and mygame.exe. The loader copy, blocked by the folder, is
    // logged and not counted, and the copies after it still run.
    EXPECT_EQ(RunCopyJob(job), 2);
    EXPECT_EQ(Installed(u"game.qoc"), "companion");
    EXPECT_EQ(Installed(u"mygame.exe"), "MZ program");
    EXPECT_NE(log.trace.find(u"volux3d.lod fail, skipped"), std::u16string::npos) << Narrow(log.trace);
}

TEST_F(CopyJobTest, NamesThatWouldLeaveTheInstallFolderAreNotUsed) {
    job.resName = u"..\\game";
    job.fileName = u"..\\mygame";
    // Where "<store>\\..\\game.qod" leads; without the check it would be copied to
    // "<install>\\..\\game.qod", beside the install folder.
    Store(u"..\\game.qod", "outside");
    VoluxTest::LogCapture log;
    // Both names with .. are refused: nothing is copied, neither file appears in the scratch root,
    // and the refusal of the program name is logged.
    EXPECT_EQ(RunCopyJob(job), 0);
    EXPECT_EQ(scratch.Get(u"game.qod"), "<missing>");
    EXPECT_EQ(scratch.Get(u"mygame.exe"), "<missing>");
    EXPECT_NE(log.trace.find(u"[MC] Program copy name ..\\mygame is not a file name"), std::u16string::npos);
}

TEST_F(CopyJobTest, WorkerCopiesOnItsThreadAndReportsCompletion) {
    Store(u"game.qod", "archive");
    CopyWorker worker;
    // A worker that has not been started reports not finished.
    EXPECT_FALSE(worker.IsFinished());
    worker.Start(job);
    // Polls in 10 ms steps for at most 10000 ms, so a worker that never finishes fails the test
    // instead of hanging it.
    for (int waited = 0; waited < 10000 && !worker.IsFinished(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(worker.IsFinished());
    EXPECT_EQ(Installed(u"game.qod"), "archive");
    EXPECT_EQ(Installed(u"mygame.exe"), "MZ program");
}

} // namespace
} // namespace Volux
