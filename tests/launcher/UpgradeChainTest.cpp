#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/WideText_win32.h"
#include "Support/LogCapture.h"
#include "launcher/UpgradeRules.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

constexpr DWORD _CHAIN_MS = 60000;

WString TestsFolder() { return Path::DirectoryOf(FileSystem::ProgramPath().Text(), true); }

// Ends every process whose program has the file name (the new build runs on with its game).
void EndProcessesNamed(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) != 0)
            continue;
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}

std::string Bytes(const WString& path) {
    ByteBuffer data;
    if (!FileSystem::ReadFile(path.Text(), data))
        return std::string();
    return std::string(reinterpret_cast<const char*>(data.data), data.size);
}

// The chain from generation 2 on, with the shipped program as the newer build: its names come
// from its built-in scripts (app and file "starfall"). The player's program at the install path
// is an older build, the downloaded one waits in the profile, as generation 1 leaves them.
class UpgradeChainTest : public testing::Test {
protected:
    void SetUp() override {
        program = Path::JoinPath(TestsFolder().Text(), u"microclient.exe");
        const WString oldBuild = Path::JoinPath(TestsFolder().Text(), u"test_exit.exe");
        ASSERT_TRUE(FileSystem::IsFile(program.Text()));
        ASSERT_TRUE(FileSystem::IsFile(oldBuild.Text()));
        const WString profile = FileSystem::SpecialFolderPath(FileSystem::_PROFILE);
        const WString folder = Format(u"%ls\\volux\\starfall", profile.Text());
        target = Path::JoinPath(folder.Text(), u"starfall.exe");
        download = UpgradeBuildPath(profile.Text(), u"starfall", u"starfall",
                                    ChecksumText(FileSystem::FileDigest(program.Text())).Text());
        // A program that other runs installed there is kept aside and put back afterwards.
        kept = target + u".keep";
        if (FileSystem::IsFile(target.Text())) {
            ASSERT_TRUE(FileSystem::MoveFile(target.Text(), kept.Text()));
        }
        ASSERT_TRUE(FileSystem::CreateDirectories(folder.Text()));
        ASSERT_TRUE(FileSystem::CopyFile(oldBuild.Text(), target.Text()));
        ASSERT_TRUE(FileSystem::CopyFile(program.Text(), download.Text()));
        previousBytes = Bytes(target);
        newBytes = Bytes(program);
    }
    void TearDown() override {
        EndChain();
        for (const WString& path : {target, download, PreviousBuildPath(target.Text()), target + u".new"})
            FileSystem::DeleteFile(path.Text());
        if (FileSystem::IsFile(kept.Text()))
            FileSystem::MoveFile(kept.Text(), target.Text());
    }

    // Generation 2, as generation 1 starts it.
    HANDLE StartCopyGeneration() const {
        std::wstring line = L"\"" + std::wstring(WidePtr(download.Text())) + L"\" /noshortcut /copy \"" +
                            std::wstring(WidePtr(target.Text())) + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return nullptr;
        CloseHandle(started.hThread);
        return started.hProcess;
    }
    // Every generation ended, as a player's machine switched off would.
    void EndChain() const {
        EndProcessesNamed(WidePtr(Path::FileNameOf(download.Text()).Text()));
        EndProcessesNamed(L"starfall.exe");
    }
    // Runs generations 2 and 3 until the download and the previous build are gone.
    bool RunChain() const {
        HANDLE copy = StartCopyGeneration();
        if (copy == nullptr)
            return false;
        const bool ended = WaitForSingleObject(copy, _CHAIN_MS) == WAIT_OBJECT_0;
        CloseHandle(copy);
        bool done = false;
        for (DWORD waited = 0; ended && !done && waited < _CHAIN_MS; waited += 200) {
            done = !FileSystem::IsFile(download.Text()) && !FileSystem::IsFile(PreviousBuildPath(target.Text()).Text());
            if (!done)
                Sleep(200);
        }
        EndChain();
        return done;
    }

    WString program;
    WString target;
    WString download;
    WString kept;
    std::string previousBytes;
    std::string newBytes;
};

TEST_F(UpgradeChainTest, TheDownloadedBuildReplacesThePlayersProgramAndCleansUp) {
    EXPECT_TRUE(RunChain());
    EXPECT_TRUE(Bytes(target) == newBytes);
    EXPECT_FALSE(FileSystem::IsFile(download.Text()));
    EXPECT_FALSE(FileSystem::IsFile(PreviousBuildPath(target.Text()).Text()));
}

TEST_F(UpgradeChainTest, KilledAtAnyMomentLeavesAWholeProgramAndTheNextStartCompletes) {
    // From before the copy to after the delete: whenever it stops, the player's path holds one
    // of the two builds whole, and running the chain again (as the next upgrade check would
    // start it while the download is there) ends with the new build and nothing left behind.
    for (DWORD delay : {0u, 200u, 400u, 700u, 1000u, 1500u, 2500u}) {
        HANDLE copy = StartCopyGeneration();
        ASSERT_NE(copy, nullptr);
        Sleep(delay);
        EndChain();
        CloseHandle(copy);
        const std::string left = Bytes(target);
        EXPECT_TRUE(left == previousBytes || left == newBytes) << "killed after " << delay << " ms";
        if (FileSystem::IsFile(download.Text())) {
            EXPECT_TRUE(RunChain()) << "killed after " << delay << " ms";
        }
        EXPECT_TRUE(Bytes(target) == newBytes) << "killed after " << delay << " ms";
        // The next round starts from the player's older build again.
        FileSystem::DeleteFile(PreviousBuildPath(target.Text()).Text());
        FileSystem::WriteFile(target.Text(), previousBytes.data(), _dword(previousBytes.size()));
        FileSystem::WriteFile(download.Text(), newBytes.data(), _dword(newBytes.size()));
    }
}

} // namespace
} // namespace Volux
