// The shipped program with its own scripts, started as a player starts it, one run per mode:
// a close request, and the confirmation where one is asked, end the process in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/WideText_win32.h"
// After windows.h: it takes back the DeleteFile and CopyFile macros.
#include "Platform/File.h"
#include "Support/GameServer.h"

namespace Volux {
namespace {

constexpr DWORD _START_MS = 90000;  // a loaded machine starts a Wine process slowly
constexpr DWORD _EXIT_MS = 15000;

WString ProgramFolder() { return Path::DirectoryOf(FileSystem::ProgramPath(), true); }

// The folder the program keeps its switch file and log files in.
WString DataFolder() { return Path::JoinPath(FileSystem::SpecialFolderPath(FileSystem::_PROFILE), u"volux"); }

// Puts a switch file in place for the run and puts back what was there before.
class SwitchFile {
public:
    explicit SwitchFile(const char* content) : mPath(Path::JoinPath(DataFolder(), u"mc.cfg")) {
        mHad = FileSystem::ReadFile(mPath, mSaved);
        FileSystem::CreateDirectories(DataFolder());
        FileSystem::WriteFile(mPath, content, _dword(strlen(content)));
    }
    ~SwitchFile() {
        if (mHad)
            FileSystem::WriteFile(mPath, mSaved.data, mSaved.size);
        else
            FileSystem::DeleteFile(mPath);
    }
    SwitchFile(const SwitchFile&) = delete;
    SwitchFile& operator=(const SwitchFile&) = delete;

private:
    WString mPath;
    ByteBuffer mSaved;
    bool mHad = false;
};

// The sample's install folder goes again after the run unless it was there before.
class InstallFolderGuard {
public:
    InstallFolderGuard() : mPath(Path::JoinPath(DataFolder(), u"starfall")), mHad(FileSystem::IsDirectory(mPath)) {}
    ~InstallFolderGuard() {
        if (!mHad)
            FileSystem::RemoveDirectoryTree(mPath);
    }
    InstallFolderGuard(const InstallFolderGuard&) = delete;
    InstallFolderGuard& operator=(const InstallFolderGuard&) = delete;

private:
    WString mPath;
    bool mHad;
};

struct WindowSearch {
    DWORD process;
    const wchar_t* className;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM user) {
    auto* search = reinterpret_cast<WindowSearch*>(user);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t text[128] = {};
    if (process != search->process || !IsWindowVisible(window) || !GetClassNameW(window, text, 128) ||
        wcscmp(text, search->className) != 0)
        return TRUE;
    GetWindowTextW(window, text, 128);
    if (search->title != nullptr && wcscmp(text, search->title) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The shipped program in a process of its own, with logging on and no self-upgrade; the process
// is ended by force, and its logs removed, when the test is done with it.
class LauncherRun {
public:
    ~LauncherRun() {
        if (mProcess.hProcess != nullptr) {
            if (WaitForSingleObject(mProcess.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(mProcess.hProcess, 1);
            WaitForSingleObject(mProcess.hProcess, _EXIT_MS);
            CloseHandle(mProcess.hProcess);
            CloseHandle(mProcess.hThread);
            FileSystem::DeleteFile(LogPath(u"Trace"));
            FileSystem::DeleteFile(LogPath(u"Error"));
        }
    }

    bool Start(const char16_t* arguments) {
        const WString program = Path::JoinPath(ProgramFolder(), u"microclient.exe");
        if (!FileSystem::IsFile(program))
            return false;
        std::wstring line = L"\"" + std::wstring(WidePtr(program.Text())) + L"\" /noshortcut " + WidePtr(arguments);
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        return CreateProcessW(WidePtr(program.Text()), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &mProcess) != FALSE;
    }

    WString LogPath(const char16_t* kind) const {
        return Format(u"%ls\\microclient-mc%u-[%ls].log", DataFolder().Text(), unsigned(mProcess.dwProcessId), kind);
    }

    // The trace log as far as it is written (UTF-16 with a byte-order mark).
    std::u16string Log() const {
        HANDLE file = CreateFileW(WidePtr(LogPath(u"Trace").Text()), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::u16string();
        std::string bytes;
        char chunk[65536];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
            bytes.append(chunk, read);
        CloseHandle(file);
        std::u16string text(bytes.size() / 2, u'\0');
        memcpy(&text[0], bytes.data(), text.size() * 2);
        return text.size() > 0 && text[0] == 0xFEFF ? text.substr(1) : text;
    }

    int Count(const char16_t* line) const {
        const std::u16string log = Log();
        int count = 0;
        for (size_t at = log.find(line); at != std::u16string::npos; at = log.find(line, at + 1))
            count++;
        return count;
    }

    // Waits until the log holds the text the given number of times.
    bool WaitForLog(const char16_t* line, int times = 1) const {
        for (DWORD waited = 0; waited < _START_MS; waited += 100) {
            if (Count(line) >= times)
                return true;
            if (WaitForSingleObject(mProcess.hProcess, 100) == WAIT_OBJECT_0)
                return Count(line) >= times;
        }
        return false;
    }

    // A visible top-level window of the process, by class and (optionally) title.
    HWND WaitForWindow(const wchar_t* className, const wchar_t* title) const {
        for (DWORD waited = 0; waited < _START_MS; waited += 100) {
            WindowSearch search = {mProcess.dwProcessId, className, title, nullptr};
            EnumWindows(&MatchWindow, LPARAM(&search));
            if (search.found != nullptr)
                return search.found;
            if (WaitForSingleObject(mProcess.hProcess, 100) == WAIT_OBJECT_0)
                return nullptr;
        }
        return nullptr;
    }

    // The frame buttons hit-test where the cursor is: it is put on the button, then released.
    static void Click(HWND window, int x, int y) {
        RECT place = {};
        GetWindowRect(window, &place);
        SetCursorPos(place.left + x, place.top + y);
        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

    // Exit code, or -1 while the process still runs after the wait.
    int WaitForExit() const {
        if (WaitForSingleObject(mProcess.hProcess, _EXIT_MS) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(mProcess.hProcess, &code);
        return int(code);
    }

    void ExpectOrderlyEnd() const {
        ASSERT_EQ(WaitForExit(), 0) << "the program is still running (-1) or failed";
        const std::u16string log = Log();
        const size_t loopEnds = log.find(u"[MC] Main loop ends, quit state 1");
        const size_t shutdown = log.find(u"[MC] Shutdown, quit state 1");
        const size_t done = log.find(u"[MC] Shutdown done");
        ASSERT_NE(loopEnds, std::u16string::npos);
        ASSERT_NE(shutdown, std::u16string::npos);
        ASSERT_NE(done, std::u16string::npos);
        EXPECT_LT(loopEnds, shutdown);
        EXPECT_LT(shutdown, done);
    }

private:
    PROCESS_INFORMATION mProcess = {};
};

// The sample's confirmation box (frame slot 3, 480 x 300) and its OK button.
constexpr wchar_t _BOX_TITLE[] = L"Please confirm";
constexpr int _OK_X = 180;
constexpr int _OK_Y = 236;
constexpr wchar_t _MAIN_CLASS[] = L"Volux3D Main Window";
constexpr wchar_t _FRAME_CLASS[] = L"Volux Frame Window";
constexpr char16_t _EXIT_PAGE[] = u"[MC] Switch location to: http://127.0.0.1:8080/bye";

class PlayerCloseTest : public testing::Test {
protected:
    SwitchFile switches{"mclog\r\nnoautoupgrade\r\n"};
    InstallFolderGuard installFolder;
    LauncherRun run;  // ends first: the folders go once the program is gone
};

TEST_F(PlayerCloseTest, WebModeShowsTheExitPageThenLetsThePlayerGo) {
    ASSERT_TRUE(run.Start(u"/mode=0"));
    ASSERT_TRUE(run.WaitForLog(u"[MC] Show web window"));
    HWND main = run.WaitForWindow(_MAIN_CLASS, nullptr);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    // The first request opens the goodbye page and the next turn shows it.
    ASSERT_TRUE(run.WaitForLog(_EXIT_PAGE));
    ASSERT_TRUE(run.WaitForLog(u"[MC] Show web window", 2));
    PostMessageW(main, WM_CLOSE, 0, 0);
    run.ExpectOrderlyEnd();
    EXPECT_EQ(run.Count(_EXIT_PAGE), 1);
}

TEST_F(PlayerCloseTest, FrameModeAsksInTheConfirmationBox) {
    ASSERT_TRUE(run.Start(u"/mode=1"));
    ASSERT_TRUE(run.WaitForLog(u"[MC] Show frame window"));
    HWND frame = run.WaitForWindow(_FRAME_CLASS, L"Starfall Online");
    ASSERT_NE(frame, nullptr);
    PostMessageW(frame, WM_CLOSE, 0, 0);
    HWND box = run.WaitForWindow(_FRAME_CLASS, _BOX_TITLE);
    ASSERT_NE(box, nullptr);
    run.Click(box, _OK_X, _OK_Y);
    run.ExpectOrderlyEnd();
    // The frame never opens the exit page.
    EXPECT_EQ(run.Count(_EXIT_PAGE), 0);
}

TEST_F(PlayerCloseTest, LoaderModeClosesOnceTheGameDrawsAndTheBoxSaysYes) {
    REQUIRE_GAME_SERVER();
    // The sample plug-in, fetched from the game server as a game names its library.
    const WString served = Path::JoinPath(ProgramFolder(), u"served\\close-test.lod");
    ASSERT_TRUE(FileSystem::CopyFile(Path::JoinPath(ProgramFolder(), u"sample_plugin.dll"), served));
    const WString digest = ChecksumText(FileSystem::FileDigest(served));
    // A library left in the install folder would be used instead of the one named here.
    const WString installed = Path::JoinPath(DataFolder(), u"starfall\\volux3d.lod");
    FileSystem::DeleteFile(installed);
    const WString arguments = Format(u"/mode=2 /param=liburl=%ls /param=libmd5=%ls",
                                     VoluxTest::ServerUrl("/files/close-test.lod").Text(), digest.Text());
    ASSERT_TRUE(run.Start(arguments));
    // Until the game draws, the loading-size window ignores a close; the game then asks for
    // the full window.
    ASSERT_TRUE(run.WaitForLog(u"[MC] _WM_INVOKE called, maxwin"));
    HWND main = run.WaitForWindow(_MAIN_CLASS, nullptr);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    HWND box = run.WaitForWindow(_FRAME_CLASS, _BOX_TITLE);
    ASSERT_NE(box, nullptr);
    run.Click(box, _OK_X, _OK_Y);
    run.ExpectOrderlyEnd();

    // The library goes again, from wherever the run installed it.
    FileSystem::DeleteFile(served);
    const std::u16string log = run.Log();
    const std::u16string before = u"install folder ";
    const size_t from = log.find(before);
    const size_t to = log.find(u", loader ", from);
    if (from != std::u16string::npos && to != std::u16string::npos) {
        const std::u16string folder = log.substr(from + before.size(), to - from - before.size());
        FileSystem::DeleteFile(Path::JoinPath(folder.c_str(), u"volux3d.lod"));
    }
}

} // namespace
} // namespace Volux
