/*
 * Tests the launcher's self-upgrade. This covers the command lines for the copy, delete and hall
 * programs, the copy step that puts this program over an installed build, the delete step, the
 * signature and version check on a downloaded program, and the upgrade check against a test game
 * server. Every program start goes through SetProgramStarter to RecordStart, which records the
 * command line in sStarted and hands back a fake process, so nothing really starts.
 * SelfUpgradeTest points a LauncherState at a scratch folder and at a per-process app folder under
 * the profile. UpgradeCheckTest adds a progress frame and a served copy of this program; its tests
 * that need the server start with REQUIRE_GAME_SERVER.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/WideText_win32.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/Frames.h"
#include "launcher/SelfUpgrade.h"
#include "launcher/StartUp.h"
#include "launcher/UpgradeRules.h"
#include "loader/CodeSignature.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// What would have started, and how the fake process behaves: still running, or already ended.
struct Started {
    // One entry per start, in the order the starts were asked for, as narrowed text.
    std::vector<std::string> lines;
    // A test sets this before a run to make RecordStart hand out a process that has already ended.
    bool endsAtOnce = false;
};
// This is global because RecordStart is a plain function pointer with no context argument; SetUp
// resets it for each test.
Started sStarted;

bool RecordStart(const WString& commandLine, HANDLE* process) {
    sStarted.lines.push_back(Narrow(commandLine.Text()));
    // A null process pointer asks for no handle, and then only the command line is recorded.
    if (process != nullptr) {
        // An ended process is a signalled handle; a running one is this process itself.
        *process = sStarted.endsAtOnce ? CreateEventW(nullptr, TRUE, TRUE, nullptr) : GetCurrentProcess();
    }
    return true;
}

std::string ReadText(const WString& path) {
    ByteBuffer data;
    if (!FileSystem::ReadFile(path.Text(), data))
        return "<none>";
    return std::string(reinterpret_cast<const char*>(data.data), data.size);
}

void WriteText(const WString& path, const char* text) {
    // The text is written without its terminating NUL, so ReadText returns exactly the characters
    // given.
    FileSystem::WriteFile(path.Text(), text, _dword(strlen(text)));
}

TEST(SelfUpgradeCommandLineTest, PathsAreQuotedAndEmptyArgumentsLeaveNoDoubleSpace) {
    struct LineCase {
        const char16_t* passArgs;
        const char* copyLine;
        const char* deleteLine;
    };
    // Paths with spaces and brackets are quoted, and passArgs sits between the program path and
    // the verb. With "/mode=2" the copy line reads "...new[1].exe" /mode=2 /copy "...micro.exe".
    // An empty passArgs leaves a single space before the verb.
    const LineCase cases[] = {
        {u"", "\"C:\\Users\\A B\\new[1].exe\" /copy \"C:\\Games\\x y\\micro.exe\"",
         "\"C:\\Games\\x y\\micro.exe\" /delete \"C:\\Users\\A B\\new[1].exe\""},
        {u"/mode=2", "\"C:\\Users\\A B\\new[1].exe\" /mode=2 /copy \"C:\\Games\\x y\\micro.exe\"",
         "\"C:\\Games\\x y\\micro.exe\" /mode=2 /delete \"C:\\Users\\A B\\new[1].exe\""},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(Narrow(CopyCommandLine(u"C:\\Users\\A B\\new[1].exe", c.passArgs, u"C:\\Games\\x y\\micro.exe").Text()),
                  c.copyLine);
        EXPECT_EQ(Narrow(DeleteCommandLine(u"C:\\Games\\x y\\micro.exe", c.passArgs, u"C:\\Users\\A B\\new[1].exe").Text()),
                  c.deleteLine);
    }
    // The hall's name comes from a page: it stays one argument, whatever it holds.
    const struct {
        const char16_t* name;
        const char* line;
    } halls[] = {
        {u"", "\"C:\\A B\\hall.exe\""},
        {u"Lobby 3", "\"C:\\A B\\hall.exe\" \"Lobby 3\""},
        {u"x /copy C:\\y \"z", "\"C:\\A B\\hall.exe\" \"x /copy C:\\y \\\"z\""},
    };
    // The empty name adds no argument. In the last case the embedded quote is escaped as \" inside
    // the quotes, so the "/copy" in the name stays part of the name rather than becoming a verb.
    for (const auto& h : halls)
        EXPECT_EQ(Narrow(HallCommandLine(u"C:\\A B\\hall.exe", h.name).Text()), h.line);
}

// The copy and delete steps of a launcher record, with program starts recorded instead of made.
class SelfUpgradeTest : public testing::Test {
protected:
    // The starter is installed before any run can start a program. The app name carries the
    // process id, so test processes running side by side get different profile folders. The
    // current directory is moved into scratch and put back in TearDown.
    void SetUp() override {
        ASSERT_TRUE(scratch.IsReady());
        SetProgramStarter(&RecordStart);
        sStarted = Started();
        state.fileName = u"micro";
        state.appName = Format(u"upgrade-test-%d", int(GetCurrentProcessId()));
        state.moduleFolder = scratch.path;
        target = scratch.At(u"micro.exe");
        previousFolder = FileSystem::ChangeDirectory(scratch.path.Text());
    }
    // TearDown undoes SetUp: it restores the directory, removes the starter, deletes the app
    // folder, and then shuts the state down.
    void TearDown() override {
        FileSystem::ChangeDirectory(previousFolder.Text());
        SetProgramStarter(nullptr);
        FileSystem::RemoveDirectoryTree(AppFolder().Text());
        ShutDown(state);
    }
    WString AppFolder() const {
        return Format(u"%ls\\volux\\%ls", FileSystem::SpecialFolderPath(FileSystem::_PROFILE).Text(),
                      state.appName.Text());
    }
    void AskCopyTo(const WString& path) {
        state.fileOperation = _FILE_COPY_PROGRAM;
        // The path is given quoted and padded with spaces, as it would follow the /copy verb on a
        // command line, so the copy step has to trim and unquote it.
        state.fileOperationPath = Format(u" \"%ls\" ", path.Text());
    }

    VoluxTest::ScratchFolder scratch;
    LauncherState state;
    WString target;
    WString previousFolder;
    VoluxTest::LogCapture log;
};

// Afterwards the target holds this program's bytes and the old bytes sit at PreviousBuildPath.
// Exactly one start is recorded: the copied build, asked to delete this program. quitState then
// tells the launcher to close.
TEST_F(SelfUpgradeTest, CopyReplacesTheTargetKeepsThePreviousBuildAndStartsTheDeleteGeneration) {
    WriteText(target, "previous build");
    AskCopyTo(target);
    RunFileOperation(state);
    const WString self = FileSystem::ProgramPath();
    EXPECT_TRUE(FileSystem::SameContent(self.Text(), target.Text()));
    EXPECT_EQ(ReadText(PreviousBuildPath(target.Text())), "previous build");
    ASSERT_EQ(sStarted.lines.size(), 1u);
    EXPECT_EQ(sStarted.lines[0], Narrow(DeleteCommandLine(target.Text(), u"", self.Text()).Text()));
    EXPECT_EQ(state.quitState, _QUIT_FRAME_CLOSED);
}

TEST_F(SelfUpgradeTest, ShortSpellingOfTheInstallFolderIsThatFolder) {
    // A program started by its folder's short name hands that spelling to the copy step.
    const WString folder = scratch.At(u"Long Folder Name");
    ASSERT_TRUE(FileSystem::CreateDirectories(folder.Text()));
    wchar_t shortFolder[MAX_PATH];
    // GetShortPathNameW returns 0 on failure, or the size it needs when the buffer is too small.
    // Either of these, or a short name equal to the long one, means this file system has no short
    // names.
    const DWORD length = GetShortPathNameW(WidePtr(folder.Text()), shortFolder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || Narrow(EnginePtr(shortFolder)) == Narrow(folder.Text()))
        GTEST_SKIP() << "no short names on this file system";
    FileSystem::ChangeDirectory(folder.Text());
    state.moduleFolder = folder;
    const WString longTarget = Path::JoinPath(folder.Text(), u"micro.exe");
    WriteText(longTarget, "previous build");
    // The target is spelt with the short folder name while moduleFolder uses the long one. The
    // copy has to treat the two as the same folder, or it would refuse the copy as it does for
    // another path.
    AskCopyTo(Format(u"%ls\\micro.exe", EnginePtr(shortFolder)));
    RunFileOperation(state);
    EXPECT_TRUE(FileSystem::SameContent(FileSystem::ProgramPath().Text(), longTarget.Text())) << Narrow(log.trace);
    EXPECT_EQ(sStarted.lines.size(), 1u);
}

TEST_F(SelfUpgradeTest, IdenticalTargetIsNotWrittenAndStillStarted) {
    ASSERT_TRUE(FileSystem::CopyFile(FileSystem::ProgramPath().Text(), target.Text()));
    // Read-only: any write attempt on it would have to clear the mark first.
    ASSERT_TRUE(FileSystem::SetReadOnly(target.Text(), true));
    AskCopyTo(target);
    RunFileOperation(state);
    // The target is still read-only and no previous build was kept, so the copy was skipped. The
    // delete generation is started all the same.
    EXPECT_TRUE(FileSystem::IsReadOnly(target.Text()));
    EXPECT_FALSE(FileSystem::IsFile(PreviousBuildPath(target.Text()).Text()));
    EXPECT_EQ(sStarted.lines.size(), 1u);
    EXPECT_EQ(state.quitState, _QUIT_FRAME_CLOSED);
    FileSystem::SetReadOnly(target.Text(), false);
}

// The new build looks as if it ended at once, so the launcher puts the previous build back over
// the target and removes the saved copy. It then records a second start: the target with passArgs
// and no verb.
TEST_F(SelfUpgradeTest, NewBuildThatEndsAtOnceIsRolledBackAndThePreviousOneStarted) {
    WriteText(target, "previous build");
    sStarted.endsAtOnce = true;
    state.passArgs = u"/mode=1";
    AskCopyTo(target);
    RunFileOperation(state);
    EXPECT_EQ(ReadText(target), "previous build");
    EXPECT_FALSE(FileSystem::IsFile(PreviousBuildPath(target.Text()).Text()));
    ASSERT_EQ(sStarted.lines.size(), 2u);
    EXPECT_EQ(sStarted.lines[1], Narrow(Format(u"\"%ls\" /mode=1", target.Text()).Text()));
    EXPECT_NE(log.trace.find(u"previous build put back, 1"), std::u16string::npos);
}

// other.exe is not the fileName program in moduleFolder. The copy is refused with nothing written
// and nothing started, and quitState stays _QUIT_NONE.
TEST_F(SelfUpgradeTest, CopyOntoAnotherPathIsRefusedWithoutWriting) {
    const WString other = scratch.At(u"other.exe");
    WriteText(other, "someone else's");
    AskCopyTo(other);
    RunFileOperation(state);
    EXPECT_EQ(ReadText(other), "someone else's");
    EXPECT_TRUE(sStarted.lines.empty());
    EXPECT_EQ(state.quitState, _QUIT_NONE);
    EXPECT_NE(log.trace.find(u"refused"), std::u16string::npos);
}

// A share mode of 0 blocks every other open of the target. The copy step keeps retrying for about
// _FILE_STEP_MS, with 100 ms of slack in the check, then gives up and leaves the target whole with
// no previous build kept.
TEST_F(SelfUpgradeTest, TargetLockedThroughoutIsGivenUpAndLeftWhole) {
    WriteText(target, "previous build");
    HANDLE lock = CreateFileW(WidePtr(target.Text()), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    AskCopyTo(target);
    const DWORD began = GetTickCount();
    RunFileOperation(state);
    EXPECT_GE(GetTickCount() - began, _FILE_STEP_MS - 100);
    CloseHandle(lock);
    EXPECT_EQ(ReadText(target), "previous build");
    EXPECT_FALSE(FileSystem::IsFile(PreviousBuildPath(target.Text()).Text()));
    EXPECT_TRUE(sStarted.lines.empty());
    EXPECT_EQ(state.quitState, _QUIT_NONE);
}

// The config file in the app folder is not a downloaded build, so it stays. The quoted
// UpgradeBuildPath file is removed even though it is read-only. CommandLinePath unquotes the
// argument so the check looks at the right file.
TEST_F(SelfUpgradeTest, DeleteRemovesOnlyADownloadedBuild) {
    const WString build = UpgradeBuildPath(FileSystem::SpecialFolderPath(FileSystem::_PROFILE).Text(),
                                           state.appName.Text(), u"micro", u"0123456789abcdef0123456789abcdef");
    const WString config = Path::JoinPath(AppFolder().Text(), u"mc.cfg");
    WriteText(build, "downloaded");
    WriteText(config, "mclog");
    ASSERT_TRUE(FileSystem::SetReadOnly(build.Text(), true));
    struct DeleteCase {
        WString argument;
        bool gone;
    };
    const DeleteCase cases[] = {
        {config, false},
        {Format(u"\"%ls\"", build.Text()), true},
    };
    for (const DeleteCase& c : cases) {
        state.fileOperation = _FILE_DELETE;
        state.fileOperationPath = c.argument;
        RunFileOperation(state);
        const WString path = CommandLinePath(c.argument.Text());
        EXPECT_EQ(FileSystem::IsFile(path.Text()), !c.gone) << Narrow(path.Text());
    }
    EXPECT_EQ(state.quitState, _QUIT_NONE);
    EXPECT_TRUE(sStarted.lines.empty());
}

// StartDownloadedProgram starts a program only if it is signed by an accepted publisher and is not
// older than olderThan; a refused program is deleted. Cases that need the test publisher to be
// accepted are skipped when IsTrustedSigner rejects it in this build.
TEST_F(SelfUpgradeTest, DownloadedProgramStartsOnlySignedByAPublisherAndNotOlder) {
    // The signed fixtures beside the test programs; the test publisher is trusted only in
    // builds made with VOLUX_TRUST_TEST_PUBLISHER.
    const bool trusted = IsTrustedSigner(WString(u"Volux Test Publisher"), BuiltDeployment());
    struct ProgramCase {
        const char16_t* fixture;  // null = an unsigned build of this very program
        // The version the program must reach. 0 refuses nothing on version grounds, while 1
        // refuses the version-less signed fixture.
        _qword olderThan;
        bool starts;
    };
    const ProgramCase cases[] = {
        {u"signed_program.exe", 0, true},
        {u"signed_program.exe", 1, false},  // it carries no version: older than any
        {u"signed_stranger.dll", 0, false},
        {u"signed_impostor.dll", 0, false},
        {u"signed_tampered.dll", 0, false},
        {nullptr, 0, false},
    };
    const WString folder = Path::DirectoryOf(FileSystem::ProgramPath().Text(), true);
    for (const ProgramCase& c : cases) {
        if (c.starts && !trusted)
            continue;
        sStarted = Started();
        const WString build = scratch.At(u"micro[0123456789abcdef0123456789abcdef].exe");
        const WString from = c.fixture != nullptr ? Path::JoinPath(folder.Text(), c.fixture) : FileSystem::ProgramPath();
        ASSERT_TRUE(FileSystem::CopyFile(from.Text(), build.Text())) << Narrow(from.Text());
        const WString line = Format(u"\"%ls\" /copy x", build.Text());
        EXPECT_EQ(StartDownloadedProgram(build, line, c.olderThan), c.starts) << Narrow(from.Text());
        EXPECT_EQ(sStarted.lines.size(), c.starts ? 1u : 0u) << Narrow(from.Text());
        // A refused program is gone; one that started stays for the next generation.
        EXPECT_EQ(FileSystem::IsFile(build.Text()), c.starts) << Narrow(from.Text());
        // The file is deleted at the end of each case, so the next copy starts from nothing.
        FileSystem::DeleteFile(build.Text());
    }
}

TEST_F(SelfUpgradeTest, ProgramVersionComesFromTheVersionResource) {
    // The launcher program is built beside the tests with the build's version; a file without
    // a version resource has none.
    const WString program = Path::JoinPath(Path::DirectoryOf(FileSystem::ProgramPath().Text(), true).Text(),
                                           u"microclient.exe");
    ASSERT_TRUE(FileSystem::IsFile(program.Text()));
    // A version resource packs four 16-bit parts into 64 bits, so 1 << 48 means a first part of at
    // least 1.
    EXPECT_GE(ProgramVersion(program.Text()), _qword(1) << 48);
    WriteText(target, "MZ no resources");
    // Two letters and some text make a file with no version resource, which reads as version 0.
    EXPECT_EQ(ProgramVersion(target.Text()), 0u);
}

// The upgrade check against the game server: the progress frame in slot 6, and the digest of
// this test program published by it (CTest serves the folder "served" beside it).
class UpgradeCheckTest : public SelfUpgradeTest {
protected:
    // CreateFrame must succeed, because the check reports its progress through this frame and the
    // close test posts to its window. The copy in the served folder is what the server's digest
    // and file paths answer with.
    void SetUp() override {
        SelfUpgradeTest::SetUp();
        ASSERT_NE(CreateFrame(state, _FRAME_PROGRESS, u"", 0, 0, 200, 100, 0), nullptr);
        served = Format(u"%ls\\served\\upgrade-self.exe",
                        Path::DirectoryOf(FileSystem::ProgramPath().Text(), true).Text());
        FileSystem::CopyFile(FileSystem::ProgramPath().Text(), served.Text());
    }
    void TearDown() override {
        FileSystem::DeleteFile(served.Text());
        SelfUpgradeTest::TearDown();
    }
    // The leading parts of each test's path choose how the test server answers, as the case
    // comments show: stalling, closing early, a wrong digest or an error status.
    WString Address(const char* path) const { return VoluxTest::WideOf("http://" + VoluxTest::GameServerHost() + path); }
    // Walk visits the app folder recursively with a visitor that does nothing, and any entry
    // counted means something was left behind.
    bool DownloadLeft() const {
        return FileSystem::Walk(AppFolder().Text(), true, [](const char16_t*, void*, void*) {}, nullptr, nullptr) > 0;
    }

    WString served;
};

TEST_F(UpgradeCheckTest, DigestTextsAndFailedDownloadsLeaveTheLauncherAsItWas) {
    REQUIRE_GAME_SERVER();
    // This program's digest as text, which is also the digest of the served copy.
    const WString own = ChecksumText(FileSystem::FileDigest(FileSystem::ProgramPath().Text()));
    const std::u16string same = u"[MC] Local mc md5 " + std::u16string(own.Text()) + u", remote mc md5 " +
                                std::u16string(own.Text());
    struct CheckCase {
        const char* digestPath;
        const char* buildPath;
        std::u16string logged;
    };
    // Answers that begin with this program's own digest but are more than it: a NUL and a path
    // after it, and the digest followed by a long run of spaces and more text.
    const WString servedFolder = Path::DirectoryOf(served.Text(), true);
    // The explicit length of 5 keeps the embedded NUL. An answer that is the right digest followed
    // by a NUL and a path must still fail.
    const std::string nul = Narrow(own.Text()) + std::string("\0..\\x", 5);
    const std::string padded = Narrow(own.Text()) + std::string(300, ' ') + "x";
    FileSystem::WriteFile(Path::JoinPath(servedFolder.Text(), u"digest-nul.txt").Text(), nul.data(), _dword(nul.size()));
    FileSystem::WriteFile(Path::JoinPath(servedFolder.Text(), u"digest-padded.txt").Text(), padded.data(),
                          _dword(padded.size()));
    // The first four answers fail the digest read. The fifth matches this program, so "local" and
    // "remote" are logged equal and nothing is downloaded. The rest announce a wrong digest, so
    // downloads are tried and fail on their digest, on a dropped connection or on a stall.
    const CheckCase cases[] = {
        {"/files/digest-nul.txt", "/gen/65536", u"[MC] Get mc md5 fail"},
        {"/files/digest-padded.txt", "/gen/65536", u"[MC] Get mc md5 fail"},
        {"/digest=garbage/digest/upgrade-self.exe", "/gen/65536", u"[MC] Get mc md5 fail ..\\..\\"},
        {"/status=404/digest/upgrade-self.exe", "/gen/65536", u"[MC] Get mc md5 fail \n"},
        {"/digest/upgrade-self.exe", "/gen/65536", same},
        {"/digest=wrong/digest/upgrade-self.exe", "/gen/65536", u"[MC] MC download fail, md5 "},
        // The connection dropped half-way, and a server that never answers.
        {"/digest=wrong/digest/upgrade-self.exe", "/close-after=1000/gen/65536", u"[MC] Download failed, abandoned"},
        {"/digest=wrong/digest/upgrade-self.exe", "/stall/gen/65536", u"[MC] Download made no progress"},
    };
    for (const CheckCase& c : cases) {
        // Clearing the log keeps each case's expected text from matching what an earlier case
        // logged.
        log.Clear();
        state.upgradeURL = Address(c.buildPath);
        state.upgradeDigestURL = Address(c.digestPath);
        RunUpgradeCheck(state);
        EXPECT_NE(log.trace.find(c.logged), std::u16string::npos) << c.buildPath << "\n" << Narrow(log.trace);
        EXPECT_EQ(state.quitState, _QUIT_NONE);
        EXPECT_TRUE(sStarted.lines.empty());
        EXPECT_FALSE(DownloadLeft()) << c.buildPath;
    }
    FileSystem::DeleteFile(Path::JoinPath(servedFolder.Text(), u"digest-nul.txt").Text());
    FileSystem::DeleteFile(Path::JoinPath(servedFolder.Text(), u"digest-padded.txt").Text());
}

TEST_F(UpgradeCheckTest, ADigestServerThatStallsOrDripsIsGivenUpInTime) {
    REQUIRE_GAME_SERVER();
    // Silent for ever, and an answer that drips in at four bytes a second.
    for (const char* digestPath : {"/stall/digest/upgrade-self.exe", "/slow=4/files/upgrade-self.exe"}) {
        log.Clear();
        state.upgradeURL = Address("/gen/65536");
        state.upgradeDigestURL = Address(digestPath);
        const DWORD began = GetTickCount();
        RunUpgradeCheck(state);
        // Neither a silent server nor one that answers at four bytes a second may hold the check
        // for six seconds or more.
        EXPECT_LT(GetTickCount() - began, 6000u) << digestPath;
        EXPECT_NE(log.trace.find(u"[MC] Get mc md5 fail"), std::u16string::npos) << digestPath;
        EXPECT_TRUE(sStarted.lines.empty());
    }
}

// The download matches its digest and is saved. StartDownloadedProgram then refuses it as
// unsigned, so nothing starts and the saved file is gone.
TEST_F(UpgradeCheckTest, UnsignedBuildWithTheRightDigestNeverStartsAndIsDeleted) {
    REQUIRE_GAME_SERVER();
    const WString folder = Path::DirectoryOf(FileSystem::ProgramPath().Text(), true);
    const WString offered = Format(u"%ls\\served\\upgrade-unsigned.exe", folder.Text());
    // A small unsigned program: the fixture that the signed program is made from.
    ASSERT_TRUE(FileSystem::CopyFile(Path::JoinPath(folder.Text(), u"test_exit.exe").Text(), offered.Text()));
    state.upgradeURL = Address("/files/upgrade-unsigned.exe");
    state.upgradeDigestURL = Address("/digest/upgrade-unsigned.exe");
    RunUpgradeCheck(state);
    FileSystem::DeleteFile(offered.Text());
    EXPECT_NE(log.trace.find(u"[MC] Save file to "), std::u16string::npos) << Narrow(log.trace);
    EXPECT_NE(log.trace.find(u"Refuse to start"), std::u16string::npos) << Narrow(log.trace);
    EXPECT_TRUE(sStarted.lines.empty());
    EXPECT_EQ(state.quitState, _QUIT_NONE);
    EXPECT_FALSE(DownloadLeft());
}

TEST_F(UpgradeCheckTest, AStartAfterAnUpgradeCutShortRemovesWhatItLeft) {
    REQUIRE_GAME_SERVER();
    // Killed after the copy and before the delete: the new build runs from the player's path,
    // its download and the previous build are still there.
    const WString own = ChecksumText(FileSystem::FileDigest(FileSystem::ProgramPath().Text()));
    // The download is named after this program's own digest, as an upgrade to this very build
    // would have been saved. The previous build sits beside this program.
    const WString download = UpgradeBuildPath(FileSystem::SpecialFolderPath(FileSystem::_PROFILE).Text(),
                                              state.appName.Text(), state.fileName.Text(), own.Text());
    const WString previous = PreviousBuildPath(FileSystem::ProgramPath().Text());
    WriteText(download, "left over");
    WriteText(previous, "previous build");
    state.upgradeURL = Address("/gen/65536");
    state.upgradeDigestURL = Address("/digest/upgrade-self.exe");
    RunFileOperation(state);
    // RunFileOperation finds the left-over download and previous build and removes both without
    // asking the launcher to quit.
    EXPECT_FALSE(FileSystem::IsFile(download.Text()));
    EXPECT_FALSE(FileSystem::IsFile(previous.Text()));
    EXPECT_EQ(state.quitState, _QUIT_NONE);
}

TEST_F(UpgradeCheckTest, ClosingTheProgressWindowDropsTheDownload) {
    REQUIRE_GAME_SERVER();
    state.upgradeURL = Address("/stall/gen/65536");
    state.upgradeDigestURL = Address("/digest=wrong/digest/upgrade-self.exe");
    // The player's close arrives while the launcher waits for the server.
    PostMessageW(state.frames[_FRAME_PROGRESS]->window, WM_CLOSE, 0, 0);
    // The posted close waits in the queue until the check pumps messages while the stalled server
    // keeps it waiting. The close ends the check, drops the download and asks the launcher to
    // quit.
    RunUpgradeCheck(state);
    EXPECT_EQ(state.quitState, _QUIT_FRAME_CLOSED);
    EXPECT_TRUE(sStarted.lines.empty());
    EXPECT_FALSE(DownloadLeft());
    MSG quit;
    // Takes out any WM_QUIT the close left in this thread's queue, so that later message loops in
    // the same test process do not see it.
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// No REQUIRE_GAME_SERVER is needed, because with autoUpgrade off the unreachable port-1 addresses
// are never contacted. The log says the upgrade is disabled and shows no download start.
TEST_F(UpgradeCheckTest, AutoUpgradeOffFetchesNothing) {
    state.autoUpgrade = false;
    state.upgradeURL = u"http://127.0.0.1:1/x";
    state.upgradeDigestURL = u"http://127.0.0.1:1/x";
    RunUpgradeCheck(state);
    EXPECT_NE(log.trace.find(u"[MC] Upgrade disabled by local config"), std::u16string::npos);
    EXPECT_EQ(log.trace.find(u"Start download mc md5"), std::u16string::npos);
}

} // namespace
} // namespace Volux
