// The killed-download test with a child process of the test program ended by TerminateProcess
// (see DownloadCrash.h). The child is this same test, started with VOLUX_DOWNLOAD_CHILD naming
// the store and an event it sets once its download starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <random>
#include <string>

#include "Storage/ChildProcess_win32.h"
#include "Storage/DownloadCrash.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using namespace VoluxTest::DownloadCrash;

namespace {

const wchar_t* const _CHILD_VARIABLE = L"VOLUX_DOWNLOAD_CHILD";
// Slow enough that the whole download spans the rounds: each kill lands a little further in.
constexpr int _CHILD_RATE = 2000000;

const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// In the child: "event|store". Downloads until it is terminated.
void RunAsChild(const wchar_t* value) {
    std::wstring text = value;
    size_t bar = text.find(L'|');
    if (bar == std::wstring::npos)
        ExitProcess(4);
    HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, text.substr(0, bar).c_str());
    WString store(reinterpret_cast<const char16_t*>(text.substr(bar + 1).c_str()));
    Layout layout;
    int result = Download(layout, store, SlowBase(layout, _CHILD_RATE), false, nullptr, [started] { SetEvent(started); });
    ExitProcess(UINT(10 + result));
}

TEST(DownloadCrash, TerminatedDownloadsKeepWhatTheyStoredAndFinishOnRestart) {
    wchar_t child[1024];
    if (GetEnvironmentVariableW(_CHILD_VARIABLE, child, 1024) > 0)
        RunAsChild(child);

    REQUIRE_GAME_SERVER();
    VoluxTest::ScratchFolder folder;
    VoluxTest::LogCapture log;
    Layout layout;
    WString store = folder.At(u"store.qod");
    ASSERT_TRUE(CreateStore(store));
    std::wstring eventName = L"VoluxDownloadStarted-" + std::to_wstring(GetCurrentProcessId());
    HANDLE started = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
    ASSERT_NE(started, nullptr);
    std::mt19937 random(20261213);
    int stored = 0;
    // The moment is counted from the child's start of the download, so a slow process start
    // under load does not move it; at the child's rate one range request takes about 0.5 s.
    const DWORD window = 1000;
    for (int round = 0; round < 20; round++) {
        VoluxTest::TestChild child;
        ASSERT_TRUE(child.Start(L"DownloadCrash.TerminatedDownloadsKeepWhatTheyStoredAndFinishOnRestart",
                                _CHILD_VARIABLE, eventName + L"|" + W(store.Text())))
            << "round " << round;
        HANDLE waits[2] = {started, child.Process()};
        DWORD which = WaitForMultipleObjects(2, waits, FALSE, 60000);
        EXPECT_EQ(which, WAIT_OBJECT_0) << "download did not start in round " << round;
        Sleep(DWORD(20 + random() % window));
        DWORD code = child.Terminate();
        // Terminated (9), or done before the kill (10); anything else is a child that failed.
        EXPECT_TRUE(code == 9 || code == 10) << "child ended with " << code << " in round " << round;
        int now = CheckStore(layout, store, round);
        ASSERT_GE(now, stored) << "stored resources were lost in round " << round;
        stored = now;
        if (HasFailure())
            break;
    }
    CloseHandle(started);
    EXPECT_GT(stored, 0);
    int finishedAtStart = -1;
    EXPECT_EQ(Download(layout, store, SlowBase(layout), true, &finishedAtStart), 0);
    // Nothing stored before is fetched again: it is done before any downloader exists.
    EXPECT_EQ(finishedAtStart, stored);
    EXPECT_EQ(CheckStore(layout, store, 20), _RESOURCES);
}

} // namespace
