/*
 * Tests the launcher's frame windows kept in state.frames. It covers creating the game frame and
 * other slots, destroying them, and how WM_CLOSE, the close button and confirmation messages
 * change quitState, pendingConfirmation and whether WM_QUIT is posted. It also covers
 * ShowFrameDialog placing a box and filling its labels. Each test starts from a fresh
 * LauncherState, and TearDown calls ShutDown so that no frames or hooks remain for the next test.
 * Tests that end with a posted WM_QUIT peek it out of the thread's queue so it cannot leak into a
 * later test.
 */
#include <gtest/gtest.h>

#include "FakePage.h"
#include "launcher/Frames.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/StartUp.h"
#include "Platform/WideText_win32.h"

namespace Volux {
namespace {

// A launcher record whose frames and hooks are gone again after each test.
class FramesTest : public testing::Test {
protected:
    void TearDown() override { ShutDown(state); }

    LauncherState state;
};

TEST_F(FramesTest, GameFrameIsAHiddenPopupInSlot0WithTheTitle) {
    state.title = u"Frame title";
    ASSERT_TRUE(CreateGameFrame(state));
    FrameWindow* frame = state.frames[0];
    ASSERT_NE(frame, nullptr);
    HWND window = frame->window;
    ASSERT_TRUE(IsWindow(window));

    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    // The game frame's outer rectangle is 800 by 600, placed at the screen origin.
    EXPECT_EQ(rect.right - rect.left, 800);
    EXPECT_EQ(rect.bottom - rect.top, 600);

    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    EXPECT_STREQ(text, L"Frame title");
    GetClassNameW(window, text, 64);
    EXPECT_STREQ(text, L"Volux Frame Window");

    // Frames are shown by the main loop, never by their creation.
    EXPECT_FALSE(IsWindowVisible(window));
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX), LONG_PTR(WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_EQ(style & WS_CAPTION, 0);
    // The window's user data holds its own FrameWindow record.
    EXPECT_EQ(reinterpret_cast<FrameWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)), frame);
}

TEST_F(FramesTest, TakenOrUnknownSlotsAreRefused) {
    ASSERT_NE(CreateFrame(state, 3, u"", 0, 0, 100, 100, 0), nullptr);
    FrameWindow* first = state.frames[3];
    // A taken slot returns null and keeps the first frame; slots 7 and -1 are outside the accepted
    // range and also return null.
    EXPECT_EQ(CreateFrame(state, 3, u"", 0, 0, 100, 100, 0), nullptr);
    EXPECT_EQ(state.frames[3], first);
    EXPECT_EQ(CreateFrame(state, 7, u"", 0, 0, 100, 100, 0), nullptr);
    EXPECT_EQ(CreateFrame(state, -1, u"", 0, 0, 100, 100, 0), nullptr);
    DestroyFrame(state, 7);  // ignored, like every operation on a bad slot
}

TEST_F(FramesTest, DestroyingEmptiesTheSlotAndRemovesTheWindow) {
    ASSERT_TRUE(CreateGameFrame(state));
    HWND window = state.frames[0]->window;
    DestroyFrame(state, 0);
    EXPECT_EQ(state.frames[0], nullptr);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(FramesTest, WindowDestroyedBehindTheFramesBackLeavesNoStaleHandle) {
    ASSERT_TRUE(CreateGameFrame(state));
    FrameWindow* frame = state.frames[0];
    DestroyWindow(frame->window);
    // Destroying the window directly clears frame->window, so the record is left with no dead
    // handle.
    EXPECT_EQ(frame->window, nullptr);
}

TEST_F(FramesTest, ClosingTheGameFrameAsksToQuitAndKeepsTheWindow) {
    ASSERT_TRUE(CreateGameFrame(state));
    HWND window = state.frames[0]->window;
    // A close on slot 0 sets quitState to 1 and posts WM_QUIT, but leaves the window in place for
    // ShutDown.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(state.quitState, 1);
    // Shutdown destroys it in order; closing must not have done so already.
    EXPECT_TRUE(IsWindow(window));
    MSG message = {};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FramesTest, ClosingAnotherFrameLeavesTheLauncherRunning) {
    ASSERT_NE(CreateFrame(state, 2, u"", 0, 0, 100, 100, 2), nullptr);
    SendMessageW(state.frames[2]->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(state.quitState, 0);
    MSG message = {};
    // The frame's own handling posts a quit for its message loop; drop it for the next test.
    PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

TEST_F(FramesTest, ClosingAFrameBySlot) {
    ASSERT_TRUE(CreateGameFrame(state));
    ASSERT_NE(CreateFrame(state, 1, u"", 0, 0, 100, 100, 2), nullptr);
    ASSERT_NE(CreateFrame(state, 5, u"", 0, 0, 100, 100, 2), nullptr);
    state.frames[1]->Show();
    // Closing slot 1 only hides it and posts nothing, while closing slot 5 below sets quitState to
    // 2, keeps the window and posts WM_QUIT.
    SendMessageW(state.frames[1]->window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(state.frames[1]->window));
    EXPECT_EQ(state.quitState, 0);
    MSG message = {};
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    SendMessageW(state.frames[5]->window, WM_CLOSE, 0, 0);
    EXPECT_EQ(state.quitState, 2);
    EXPECT_TRUE(IsWindow(state.frames[5]->window));
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(FramesTest, ConfirmationsDoWhatWasAsked) {
    ASSERT_TRUE(CreateGameFrame(state));
    ASSERT_NE(CreateFrame(state, 3, u"", 0, 0, 100, 100, 2), nullptr);
    struct Case {
        int pending;
        int quitState;
        bool quitPosted;
    } cases[] = {{0, 0, false}, {1, 1, true}, {2, 0, false}, {3, 0, false}};
    for (const Case& c : cases) {
        state.quitState = 0;
        state.pendingConfirmation = c.pending;
        state.frames[3]->Show();
        SendMessageW(state.frames[0]->window, 1127, 3, 0);
        EXPECT_FALSE(IsWindowVisible(state.frames[3]->window)) << c.pending;
        EXPECT_EQ(state.pendingConfirmation, 0) << c.pending;
        EXPECT_EQ(state.quitState, c.quitState) << c.pending;
        MSG message = {};
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, c.quitPosted) << c.pending;
    }
}

TEST_F(FramesTest, ClosingTheConfirmationBoxDropsWhatItAsked) {
    ASSERT_TRUE(CreateGameFrame(state));
    ASSERT_NE(CreateFrame(state, 3, u"", 0, 0, 100, 100, 2), nullptr);
    struct Way {
        const char* name;
        void (*close)(LauncherState& state);
    } ways[] = {
        {"its close button", [](LauncherState& s) { OnFrameButton(0, nullptr, s.frames[3]); }},
        {"WM_CLOSE", [](LauncherState& s) { SendMessageW(s.frames[3]->window, WM_CLOSE, 0, 0); }},
        {"dismissed through the game frame",
         [](LauncherState& s) { SendMessageW(s.frames[0]->window, 1128, 3, 0); }},
        {"hidden with every frame", [](LauncherState& s) { HideAllFrames(s); }},
    };
    // Every way of closing the box must clear pendingConfirmation, so that a later message 1127
    // finds nothing to carry out.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        state.pendingConfirmation = 1;
        state.frames[3]->Show();
        way.close(state);
        EXPECT_FALSE(IsWindowVisible(state.frames[3]->window));
        EXPECT_EQ(state.pendingConfirmation, 0);
        // A late yes from the box does nothing.
        SendMessageW(state.frames[0]->window, 1127, 3, 0);
        EXPECT_EQ(state.quitState, 0);
        MSG message = {};
        EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    }
}

TEST_F(FramesTest, TheGameFramesCloseButtonAsksWithoutTheExitAddress) {
    ASSERT_TRUE(CreateGameFrame(state));
    ASSERT_NE(CreateFrame(state, 3, u"", 0, 0, 100, 100, 2), nullptr);
    VoluxTest::FakePageDocument document;
    WebWindow* page = VoluxTest::MakeFakePage(state.frames[0]->window, document);
    ASSERT_NE(page, nullptr);
    AddGamePage(state.pages, page);
    state.exitURL = u"http://game.example/bye";
    state.frames[0]->Show();
    // The game frame's close button goes to the box in slot 3 and sets pending 1; the exit address
    // is not opened and quitState stays 0.
    OnFrameButton(0, nullptr, state.frames[0]);
    EXPECT_TRUE(document.navigated.empty());
    EXPECT_TRUE(IsWindowVisible(state.frames[3]->window));
    EXPECT_EQ(state.pendingConfirmation, 1);
    EXPECT_EQ(state.quitState, 0);
}

TEST_F(FramesTest, TheMainWindowNeverShowsBesideAShownGameFrame) {
    ASSERT_TRUE(CreateGameFrame(state));
    ASSERT_TRUE(EnsureMainWindow(state));
    HWND main = state.mainWindowRecord.window;
    ShowWindow(main, SW_SHOW);
    state.frames[0]->Show();
    // WM_NULL makes the frame handle a message. The main window is hidden only once frameShown is
    // 1, not merely because Show was called.
    SendMessageW(state.frames[0]->window, WM_NULL, 0, 0);
    EXPECT_TRUE(IsWindowVisible(main));  // the frame turn has not shown the frame yet
    state.frameShown = 1;
    SendMessageW(state.frames[0]->window, WM_NULL, 0, 0);
    EXPECT_FALSE(IsWindowVisible(main));
}

TEST_F(FramesTest, FrameDialogsShowTheirSettings) {
    ASSERT_NE(CreateFrame(state, 3, u"", 0, 0, 100, 100, 2), nullptr);
    // Labels with ids 0 and 1 are where ShowFrameDialog writes the caption and the question.
    for (int id : {0, 1}) {
        FrameLabel label;
        label.id = id;
        state.frames[3]->AddLabel(std::move(label));
    }
    // Shows slot 3 with its top-left corner at 40,50, writes the caption into label 0 and the
    // question into label 1, and sets pendingConfirmation to 2.
    ShowFrameDialog(state, 3, 40, 50, true, u"Caption", u"Question?", 2);
    FrameWindow* box = state.frames[3];
    EXPECT_TRUE(IsWindowVisible(box->window));
    EXPECT_EQ(state.pendingConfirmation, 2);
    EXPECT_EQ(box->labels[0].text, u"Caption");
    EXPECT_EQ(box->labels[1].text, u"Question?");
    RECT place;
    GetWindowRect(box->window, &place);
    EXPECT_EQ(place.left, 40);
    EXPECT_EQ(place.top, 50);
    // Visible without toggle: hidden instead.
    ShowFrameDialog(state, 3, 0, 0, false, u"", u"", 2);
    EXPECT_FALSE(IsWindowVisible(box->window));
    ShowFrameDialog(state, 6, 0, 0, true, u"", u"", 0);  // an empty slot: nothing
}

} // namespace
} // namespace Volux
