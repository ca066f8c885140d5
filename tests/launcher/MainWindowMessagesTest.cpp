/*
 * Drives the launcher main window through its messages and checks what each one leaves in
 * LauncherState, in the title-bar buttons and frames, in the boss-key settings written to disk and
 * in the trace log. The fixture switches the current directory to a scratch folder, adds a
 * right-row button 1010 and builds the window. It installs Answer as the confirmation hook, so
 * tests count questions through sAsked and pick the reply through sAnswer. TearDown drops the
 * hook, shuts the window down, takes any pending quit through QuitPosted and restores the
 * directory, so no test leaks a quit, a prompt reply or a working folder into the next.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "MainWindowFixture.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/BossKeyConfig.h"
#include "launcher/CommandArguments.h"
#include "launcher/Frames.h"
#include "launcher/LauncherScript.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/MainWindowMessages.h"
#include "launcher/PostedMessageFilter.h"
#include "launcher/StartUp.h"
#include "ui/LoadingWindow.h"

using VoluxTest::QuitPosted;

namespace Volux {
namespace {

// Counts calls to the confirmation hook; SetUp resets it so each test counts from zero.
int sAsked = 0;
// The reply the hook gives; SetUp sets false, so prompts decline unless a test sets it true first.
bool sAnswer = false;
// Installed through SetConfirmFunction in place of the question box; it ignores the window and
// both texts and only counts and answers.
bool Answer(HWND, const char16_t*, const char16_t*) {
    sAsked++;
    return sAnswer;
}

// The main window with a chat entry 1010 in its right row, over a scratch install folder.
class MainWindowMessagesTest : public testing::Test {
protected:
    // The hook is installed and the directory changed before EnsureMainWindow, so the window never
    // prompts through the real box and files it writes land in the scratch folder. A failed ASSERT
    // here ends the test before its body runs.
    void SetUp() override {
        sAsked = 0;
        sAnswer = false;
        SetConfirmFunction(&Answer);
        ASSERT_TRUE(folder.IsReady());
        // Kept so TearDown can return to the directory the test run started in.
        previousFolder = FileSystem::CurrentDirectory();
        FileSystem::ChangeDirectory(folder.path);
        state.title = u"Game";
        state.width = 400;
        state.height = 300;
        TitleBarButton chat;
        chat.id = 1010;
        chat.text = u"VIP";
        // Starts at 1 so the page-title test can see the handler raise it to 255.
        chat.visibleIn = 1;
        // Added before EnsureMainWindow so the window is built with the button already in its
        // right row.
        state.mainWindowRecord.AddButton(_ROW_RIGHT, std::move(chat));
        ASSERT_TRUE(EnsureMainWindow(state));
        window = state.mainWindowRecord.window;
    }
    // The hook is cleared first so shutdown cannot reach Answer. QuitPosted discards a quit a test
    // left unchecked, and the directory is restored only after ShutDown, so shutdown still works
    // in the scratch folder.
    void TearDown() override {
        SetConfirmFunction(nullptr);
        ShutDown(state);
        QuitPosted();
        FileSystem::ChangeDirectory(previousFolder);
    }
    // Frame slot 2 as the boss-key settings: a check box and a hotkey box, both id 0.
    FrameWindow* BossKeyFrame() {
        // Returns nullptr when the frame cannot be made, and the callers assert on that.
        FrameWindow* frame = CreateFrame(state, 2, u"Boss key", 0, 0, 300, 200, 1);
        if (frame == nullptr)
            return nullptr;
        // Both controls take id 0; the tests set them only through SetCheck and SetHotkey before
        // sending _WM_BOSS_KEY_ACCEPTED for slot 2.
        frame->AddCheckBox(0, MakeFrameRect(10, 10, 16, 16), false);
        FrameFieldControl hotkey;
        hotkey.rect = MakeFrameRect(10, 40, 120, 20);
        frame->AddHotkeyBox(std::move(hotkey), 0);
        return frame;
    }

    VoluxTest::ScratchFolder folder;
    WString previousFolder;
    LauncherState state;
    HWND window = nullptr;
};

// While loadingSized is set, WM_CLOSE neither asks nor posts a quit and the window survives. After
// the maxwin command clears the flag, the same close asks once, gets yes, and sets quitState to 1
// with a quit posted.
TEST_F(MainWindowMessagesTest, ALoadingSizedWindowIgnoresClosingUntilMaxwin) {
    state.loadingSized = 1;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 0);
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(IsWindow(window));

    CommandArguments none;
    // Clears keyboard focus so that no page holds the input when the command's sender is worked
    // out.
    SetFocus(nullptr);
    // The command word travels as a pointer in wParam and its argument list in lParam; an empty
    // CommandArguments carries no values.
    SendMessageW(window, _WM_INVOKE, WPARAM(u"maxwin"), LPARAM(&none));
    EXPECT_EQ(state.loadingSized, 0);
    sAnswer = true;
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(state.quitState, 1);
    EXPECT_TRUE(QuitPosted());
}

// _WM_PAGE_NEW_MESSAGE makes button 1010 blink and _WM_PAGE_RESTORED stops it. _WM_PAGE_TITLE with
// lParam 1 writes the wParam text into that button and raises its visibleIn from 1 to 255.
TEST_F(MainWindowMessagesTest, PrivateMessagesAndTheirEffects) {
    // Collects every trace line from here to the end of the test in log.trace.
    VoluxTest::LogCapture log;
    SendMessageW(window, _WM_PAGE_NEW_MESSAGE, 0, 0);
    EXPECT_EQ(state.mainWindowRecord.blinkingButton, 1010);
    SendMessageW(window, _WM_PAGE_TITLE, WPARAM(u"Server 7"), 1);
    TitleBarButton* chat = state.mainWindowRecord.FindButton(1010);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->text, u"Server 7");
    EXPECT_EQ(chat->visibleIn, 255);
    SendMessageW(window, _WM_PAGE_TITLE, 0, 1);  // null is the empty title
    EXPECT_TRUE(chat->text.IsEmpty());
    SendMessageW(window, _WM_PAGE_RESTORED, 0, 0);
    EXPECT_EQ(state.mainWindowRecord.blinkingButton, 0);
    EXPECT_NE(log.trace.find(u"[MC] Got new message"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"[MC] Got gs name: Server 7"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"[MC] Clear blur state"), std::u16string::npos);

    // A title without an end within the ceiling is refused, not read on.
    std::u16string longTitle(_MAX_MESSAGE_TEXT + 1, u't');
    // One character past _MAX_MESSAGE_TEXT: the text set by the null title above stays empty, so
    // the handler stops at the ceiling.
    SendMessageW(window, _WM_PAGE_TITLE, WPARAM(longTitle.c_str()), 1);
    EXPECT_TRUE(chat->text.IsEmpty());

    // The record goes by pointer in wParam; the log line joins first, second, name and address
    // with commas.
    PlatformPageRecord record;
    record.first = 1;
    record.second = 2;
    record.name = u"pay";
    record.address = u"http://platform.example/";
    SendMessageW(window, _WM_PLATFORM_PAGE, WPARAM(&record), 0);
    SendMessageW(window, _WM_PLATFORM_PAGE, 0, 0);  // no record: nothing
    EXPECT_NE(log.trace.find(u"[MC] Open QQ page: 1,2,pay,http://platform.example/"), std::u16string::npos);

    ASSERT_NE(CreateFrame(state, 1, u"", 0, 0, 100, 100, 1), nullptr);
    state.frames[1]->Show();
    // wParam is the frame slot; slot 9 holds no frame, so slot 1 stays visible.
    SendMessageW(window, _WM_FRAME_DISMISSED, 9, 0);  // no such slot
    EXPECT_TRUE(IsWindowVisible(state.frames[1]->window));
    SendMessageW(window, _WM_FRAME_DISMISSED, 1, 0);
    EXPECT_FALSE(IsWindowVisible(state.frames[1]->window));
    state.frames[1]->Show();
    // A click in the main window's non-client area also hides the shown frame, as the dismiss
    // message does.
    SendMessageW(window, WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    EXPECT_FALSE(IsWindowVisible(state.frames[1]->window));

    // The exit notice sets quitState to 1 and posts a quit directly, unlike WM_CLOSE, which goes
    // through the confirmation hook.
    SendMessageW(window, _WM_EXIT_NOTICE, 0, 0);
    EXPECT_EQ(state.quitState, 1);
    EXPECT_TRUE(QuitPosted());
    EXPECT_NE(log.trace.find(u"[MC] Notified to exit"), std::u16string::npos);
}

// The server's log-out address is taken when it is set, the script's log-off address otherwise,
// and with neither set no quit is posted and no log line is written.
TEST_F(MainWindowMessagesTest, LogOffTakesTheServerAddressFirst) {
    struct Case {
        const char16_t* server;
        const char16_t* script;
        const char16_t* line;  // null: nothing happens
    } cases[] = {
        {u"http://server.example/out", u"http://script.example/out", u"[MC] Logoff to http://server.example/out"},
        {u"", u"http://script.example/out", u"[MC] Logoff to http://script.example/out"},
        {u"", u"", nullptr},
    };
    for (const Case& c : cases) {
        state.serverLogoutURL = c.server;
        state.logoffURL = c.script;
        // A fresh capture each pass, so a line from an earlier case cannot satisfy this case's
        // search.
        VoluxTest::LogCapture log;
        SendMessageW(window, _WM_LOG_OFF, 0, 0);
        // QuitPosted takes the quit each pass, so one case's quit is not seen by the next.
        EXPECT_EQ(QuitPosted(), c.line != nullptr);
        if (c.line != nullptr) {
            EXPECT_NE(log.trace.find(c.line), std::u16string::npos);
        }
    }
}

// The hotkey value has the modifier flags in its high byte and the key in its low byte, so Ctrl+B
// is (HOTKEYF_CONTROL << 8) | 'B'. With the boss key on, a key without a modifier is refused with
// a prompt. With it off, the key is stored as given, except that one without a modifier is stored
// as 0.
TEST_F(MainWindowMessagesTest, BossKeyAcceptedNeedsAModifierWhenOn) {
    FrameWindow* frame = BossKeyFrame();
    ASSERT_NE(frame, nullptr);
    struct Case {
        int hotkey;  // as the hotkey box reports it
        bool enabled;
        bool refused;
        int stored;
    } cases[] = {
        {'B', true, true, 0},                              // no modifier: refused
        {(HOTKEYF_CONTROL << 8) | 'B', true, false, (HOTKEYF_CONTROL << 8) | 'B'},
        {(HOTKEYF_ALT << 8) | 'Q', false, false, (HOTKEYF_ALT << 8) | 'Q'},
        {'B', false, false, 0},                            // off: kept as not set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        sAsked = 0;
        // Marker values that no case writes: a refused case must leave 0x1234, and every accepted
        // case must overwrite both fields.
        state.bossHotkey = 0x1234;
        state.bossKeyEnabled = 7;
        frame->Show();
        frame->SetCheck(c.enabled);
        frame->SetHotkey(c.hotkey);
        // wParam 2 names the frame slot that BossKeyFrame filled.
        SendMessageW(window, _WM_BOSS_KEY_ACCEPTED, 2, 0);
        if (c.refused) {
            EXPECT_EQ(sAsked, 1);  // the prompt, in a box while there is no slot 3
            EXPECT_EQ(state.bossHotkey, 0x1234);
            EXPECT_TRUE(IsWindowVisible(frame->window));
            continue;
        }
        EXPECT_EQ(sAsked, 0);
        EXPECT_EQ(state.bossHotkey, c.stored);
        EXPECT_EQ(state.bossKeyEnabled, c.enabled ? 1 : 0);
        EXPECT_FALSE(IsWindowVisible(frame->window));
        // Reads the settings back from the scratch folder, so the check covers what was written to
        // disk as well as the state in memory.
        BossKeyConfig written = ReadBossKeyConfig(folder.path);
        EXPECT_EQ(written.hotkey, c.stored);
        EXPECT_EQ(written.enabled, c.enabled);
    }
}

// The combo box has four entries but the state lists three servers. Choosing index 3 or a server
// whose address fails IsPageDestination changes nothing. Choosing the current server asks, and the
// declined answer keeps it. Choosing another server switches without asking: it renames label 0,
// logs a restart and posts a quit.
TEST_F(MainWindowMessagesTest, ServerChosenSwitchesOrAsksForTheSameServer) {
    FrameWindow* frame = CreateFrame(state, 1, u"Servers", 0, 0, 300, 200, 1);
    ASSERT_NE(frame, nullptr);
    FrameFieldControl list;
    list.rect = MakeFrameRect(10, 10, 200, 100);
    frame->AddComboBox(std::move(list));
    FrameLabel label;
    // An empty label, so the handler has label 0 to write the new server name into.
    frame->AddLabel(std::move(label));
    HWND combo = frame->FindComboBox(0)->control;
    ASSERT_NE(combo, nullptr);
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(L"One"));
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(L"Two"));
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(L"Three"));
    SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(L"Four"));
    state.serverNames.Append(WString(u"One"));
    state.serverNames.Append(WString(u"Two"));
    state.serverNames.Append(WString(u"Three"));
    state.serverURLs.Append(WString(u"http://one.example/"));
    state.serverURLs.Append(WString(u"http://two.example/"));
    state.serverURLs.Append(WString(u"javascript:alert(1)"));
    state.currentServerName = u"One";

    SendMessageW(combo, CB_SETCURSEL, 3, 0);  // beyond the server list
    // wParam 1 is the slot of the servers frame.
    SendMessageW(window, _WM_SERVER_CHOSEN, 1, 0);
    EXPECT_FALSE(QuitPosted());

    SendMessageW(combo, CB_SETCURSEL, 2, 0);  // an address no page may go to: nothing changes
    SendMessageW(window, _WM_SERVER_CHOSEN, 1, 0);
    EXPECT_EQ(state.currentServerName, u"One");
    EXPECT_FALSE(QuitPosted());

    SendMessageW(combo, CB_SETCURSEL, 0, 0);  // the same server: asked, and no
    SendMessageW(window, _WM_SERVER_CHOSEN, 1, 0);
    EXPECT_EQ(sAsked, 1);
    EXPECT_FALSE(QuitPosted());

    VoluxTest::LogCapture log;
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SendMessageW(window, _WM_SERVER_CHOSEN, 1, 0);
    // Still 1 from the same-server case: switching to a different server does not ask.
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(state.currentServerName, u"Two");
    EXPECT_EQ(frame->labels[0].text, u"Two");
    EXPECT_TRUE(QuitPosted());
    EXPECT_NE(log.trace.find(u"[MC] Change server to Two"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"[MC] Switch location to: http://two.example/, restart 1"), std::u16string::npos);
}

// With the filter installed, posted messages that carry a pointer (_WM_INVOKE in wParam and
// lParam, _WM_PAGE_TITLE in wParam) are dropped and logged before any handler reads them. A posted
// message without a pointer still reaches the window.
TEST_F(MainWindowMessagesTest, PostedPointerMessagesNeverReachAWindow) {
    ASSERT_TRUE(InstallPostedMessageFilter());
    VoluxTest::LogCapture log;
    // A pointer no window of this process could read: the filter must stop it first.
    PostMessageW(window, _WM_INVOKE, WPARAM(0x10), LPARAM(0x20));
    PostMessageW(window, _WM_PAGE_TITLE, WPARAM(0x10), 1);
    PostMessageW(window, _WM_PAGE_NEW_MESSAGE, 0, 0);  // no pointer: delivered
    MSG message;
    // Drains and dispatches everything posted above, so each message passes the filter before the
    // checks run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    // Removed right after draining so the filter does not outlive this test.
    RemovePostedMessageFilter();
    EXPECT_NE(log.trace.find(u"[MC] Posted message 1086 refused"), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"[MC] Posted message 1225 refused"), std::u16string::npos);
    EXPECT_EQ(log.trace.find(u"_WM_INVOKE called"), std::u16string::npos);
    // The new-message post got through and made button 1010 blink.
    EXPECT_EQ(state.mainWindowRecord.blinkingButton, 1010);
}

} // namespace
} // namespace Volux
