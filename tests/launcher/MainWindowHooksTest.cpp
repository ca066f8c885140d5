/*
 * Drives the launcher's main-window hooks against a real window built by EnsureMainWindow. Closing
 * the window is confirmed through Answer, which records how often it was asked and returns
 * sAnswer, or through confirmation frame 3 when one exists. Command 1015 toggles the boss-key
 * settings frame, and menu addresses that are not web addresses are refused with a trace line.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "MainWindowFixture.h"
#include "Support/LogCapture.h"
#include "launcher/Frames.h"
#include "launcher/LauncherScript.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/StartUp.h"
#include "ui/MainWindow.h"

using VoluxTest::QuitPosted;

namespace Volux {
namespace {

// These are file-level statics because the confirm function takes no user pointer; SetUp resets
// the count for each test.
bool sAnswer = false;
int sAsked = 0;
bool Answer(HWND, const char16_t*, const char16_t*) {
    sAsked++;
    return sAnswer;
}

// A launcher record with its main window; everything goes again after each test.
class MainWindowHooksTest : public testing::Test {
protected:
    void SetUp() override {
        sAsked = 0;
        SetConfirmFunction(&Answer);
        state.title = u"Game";
        state.width = 400;
        state.height = 300;
        ASSERT_TRUE(EnsureMainWindow(state));
        window = state.mainWindowRecord.window;
    }
    void TearDown() override {
        // The hook is cleared before shutdown so later tests do not reach this file's Answer.
        SetConfirmFunction(nullptr);
        ShutDown(state);
    }

    LauncherState state;
    HWND window = nullptr;
};

// A No leaves quitState, the queue and the window untouched. A Yes sets quitState to 1 and posts
// WM_QUIT, after which further closes skip the question.
TEST_F(MainWindowHooksTest, ClosingAsksAndOnlyYesEndsTheTurn) {
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(state.mainWindow, &state.mainWindowRecord);

    sAnswer = false;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(state.quitState, 0);
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(IsWindow(window));

    sAnswer = true;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 2);
    EXPECT_EQ(state.quitState, 1);
    EXPECT_TRUE(QuitPosted());
    // Once quitting, closing again asks nothing.
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 2);
    // Drains any quit left by the last close so it cannot end a later loop.
    QuitPosted();
}

TEST_F(MainWindowHooksTest, ConfirmationFrameAsksInsteadOfABox) {
    // With frame 3 present, closing copies exitPrompt into its label 1, shows it and marks
    // pendingConfirmation instead of calling Answer.
    ASSERT_NE(CreateFrame(state, 3, u"Confirm", 0, 0, 200, 100, 1), nullptr);
    FrameLabel text;
    text.id = 1;
    state.frames[3]->AddLabel(std::move(text));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 0);
    EXPECT_EQ(state.pendingConfirmation, 1);
    EXPECT_TRUE(IsWindowVisible(state.frames[3]->window));
    EXPECT_EQ(state.frames[3]->labels[0].text, state.exitPrompt);
    EXPECT_EQ(state.quitState, 0);
}

TEST_F(MainWindowHooksTest, BossKeySettingsToggleWithTheStoredKey) {
    ASSERT_NE(CreateFrame(state, 2, u"Boss key", 0, 0, 300, 200, 1), nullptr);
    FrameWindow* frame = state.frames[2];
    frame->AddCheckBox(0, MakeFrameRect(10, 10, 16, 16), false);
    FrameFieldControl hotkey;
    hotkey.rect = MakeFrameRect(10, 40, 120, 20);
    frame->AddHotkeyBox(std::move(hotkey), 0);
    state.bossKeyEnabled = 1;
    state.bossHotkey = 0;

    // The first 1015 shows frame 2 with the checkbox taken from bossKeyEnabled and the hotkey from
    // bossHotkey. The second 1015 hides it.
    OnMainCommand(1015, u"", u"");
    EXPECT_TRUE(IsWindowVisible(frame->window));
    EXPECT_TRUE(frame->IsChecked(0));
    EXPECT_EQ(frame->Hotkey(0), 512);  // no key stored: Ctrl alone is offered
    OnMainCommand(1015, u"", u"");
    EXPECT_FALSE(IsWindowVisible(frame->window));
}

TEST_F(MainWindowHooksTest, MenuAddressesGoToTheShellOnlyWhenTheyAreWebAddresses) {
    struct Case {
        const char16_t* value;
        bool refused;
    } cases[] = {
        {u"file:///c:/windows/system32/calc.exe", true},
        {u"cmd.exe /c echo", true},
        {u"javascript:alert(1)", true},
        {u"", false},  // nothing to open, nothing to say
    };
    for (const Case& c : cases) {
        // The capture is made inside the loop, so each case is checked against its own trace.
        VoluxTest::LogCapture log;
        OnMainCommand(0, u"", c.value);
        // The refusal line is expected only for the non-empty, non-web values; the empty value
        // must log nothing.
        EXPECT_EQ(log.trace.find(u"[MC] Menu address refused") != std::u16string::npos, c.refused);
    }
}

} // namespace
} // namespace Volux
