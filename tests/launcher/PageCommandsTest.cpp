/*
 * Runs launcher command words through RunCommandWord and checks results, state, log lines,
 * launches and quits. The fixture builds the main window with close button 1005 in the system row
 * and replaces the question box and the shell with AnswerNo and RecordLaunch. Run wraps a value
 * vector in CommandArguments and turns the bool result into 1, 0 or -1. The tests cover the words
 * sent by the plug-in sender, the kick word and the script function it calls, refusal of pages
 * that are not trusted, overlong or broken arguments, a registered close, commands sent from
 * another thread, how the sender is found from input focus, and IsLauncherWord.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "CommandValues.h"
#include "FakePage.h"
#include "MainWindowFixture.h"
#include "Support/LogCapture.h"
#include "Script/LuaScriptManager.h"
#include "launcher/LauncherScript.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/PageCommands.h"
#include "launcher/StartUp.h"
#include "ui/LoadingWindow.h"

using VoluxTest::QuitPosted;

namespace Volux {
namespace {

// Counts questions asked through the hook; SetUp resets it.
int sAsked = 0;
// Declines every question, so anything that asks before acting does not act.
bool AnswerNo(HWND, const char16_t*, const char16_t*) {
    sAsked++;
    return false;
}

// One entry per launch, as "web:" or "folder:" followed by the target; SetUp and each table case
// clear it.
std::vector<std::u16string> sLaunched;
// Returns true, so a launch that gets this far counts as done and the word reports 1.
bool RecordLaunch(const char16_t* target, bool folder) {
    sLaunched.push_back(std::u16string(folder ? u"folder:" : u"web:") + target);
    return true;
}

// A launcher record with its main window (a close button in the system row); the command
// seams answer instead of the shell and the question box.
class PageCommandsTest : public testing::Test {
public:
    // Hooks are installed before the window exists. The plugin sender is the trusted sender most
    // tests use.
    void SetUp() override {
        sAsked = 0;
        sLaunched.clear();
        SetConfirmFunction(&AnswerNo);
        SetLaunchFunction(&RecordLaunch);
        state.title = u"Game";
        state.width = 400;
        state.height = 300;
        TitleBarButton close;
        close.id = 1005;
        close.visibleIn = 255;
        state.mainWindowRecord.AddButton(_ROW_SYSTEM, std::move(close));
        ASSERT_TRUE(EnsureMainWindow(state));
        window = state.mainWindowRecord.window;
        plugin.kind = _SENDER_PLUGIN;
    }
    // Hooks are cleared so later tests start without them, and QuitPosted takes a quit left
    // unchecked.
    void TearDown() override {
        SetConfirmFunction(nullptr);
        SetLaunchFunction(nullptr);
        ShutDown(state);
        QuitPosted();
    }
    // Runs the word with the values (a list only when values is not null); returns the result
    // value: 1 true, 0 false, -1 untouched.
    int Run(const char16_t* word, std::vector<CommandValue>* values, const CommandSender& sender) {
        CommandArguments list;
        if (values != nullptr) {
            list.count = int(values->size());
            list.values = values->data();
        }
        RunCommandWord(state, sender, word, values != nullptr ? &list : nullptr);
        // Only a bool result is decoded; words that set no result, or set another kind, give -1.
        return list.result.kind == _KIND_BOOL ? list.result.value.boolean : -1;
    }

    LauncherState state;
    HWND window = nullptr;
    CommandSender plugin;
};

TEST_F(PageCommandsTest, WordsFromThePlugIn) {
    struct Case {
        const char16_t* word;
        std::vector<CommandValue> values;
        bool withList;
        int result;
        const char16_t* logLine;
        std::function<void(PageCommandsTest&)> check;
    };
    std::vector<Case> cases = {
        {u"logindone", {}, false, -1, u"[MC] _WM_INVOKE called, logindone",
         [](PageCommandsTest& t) { EXPECT_EQ(t.state.loggedIn, 1); }},
        {u"maxwin", {}, false, -1, nullptr,
         [](PageCommandsTest& t) {
             // Each case starts with loadingSized 1, so clearing it and maximising the window both
             // show that maxwin ran.
             EXPECT_EQ(t.state.loadingSized, 0);
             EXPECT_TRUE(IsZoomed(t.window));
         }},
        {u"button", {Text(u"close")}, true, 0, u"[MC] Button param count error 1",
         [](PageCommandsTest& t) { EXPECT_EQ(t.state.closeRegistered, 0); }},
        {u"button", {Text(u"close"), Text(u"reg")}, true, -1, nullptr,
         [](PageCommandsTest& t) { EXPECT_EQ(t.state.closeRegistered, 1); }},
        {u"button", {Text(u"close"), Text(u"hide")}, true, -1, nullptr,
         [](PageCommandsTest& t) { EXPECT_EQ(t.state.mainWindowRecord.FindButton(1005)->visibleIn, 0); }},
        {u"button", {Text(u"other"), Text(u"click")}, true, -1, nullptr,
         [](PageCommandsTest& t) {
             // Only the close button's click quits; another name logs nothing and leaves quitState
             // at 0.
             EXPECT_EQ(t.state.quitState, 0);
             EXPECT_FALSE(QuitPosted());
         }},
        {u"button", {Text(u"close"), Text(u"click")}, true, -1, nullptr,
         [](PageCommandsTest& t) {
             EXPECT_EQ(t.state.quitState, 1);
             EXPECT_TRUE(QuitPosted());
         }},
        {u"openvideo", {Integer(1), Integer(2), Integer(3), Integer(4), Text(u"t")}, true, 0,
         u"[MC] Openvideo / QQpay param count error 5", [](PageCommandsTest& t) { EXPECT_EQ(t.state.videoPage, nullptr); }},
        {u"qqpay", {Integer(10), Integer(20), Text(u"300"), Integer(200), Text(u"Pay"), Text(u"javascript:alert(1)")},
         true, 0, u"[MC] Openvideo / QQpay: 10,20,0,200,Pay,javascript:alert(1),0",
         [](PageCommandsTest& t) { EXPECT_EQ(t.state.videoPage, nullptr); }},
        {u"openvideo",
         {Integer(10), Integer(20), Integer(300), Integer(200), Text(u"Video"), Text(u"http://video.example/"),
          Boolean(true)},
         true, 1, u"[MC] Openvideo / QQpay: 10,20,300,200,Video,http://video.example/,1",
         [](PageCommandsTest& t) {
             // Seven values with a web address open a video page. The row with a text width logs
             // that width as 0 and, with a script address, makes no page and reports 0.
             ASSERT_NE(t.state.videoPage, nullptr);
             EXPECT_EQ(t.state.videoPage->kind, 4);
         }},
        {u"qqpay2", {}, true, 0, u"[MC] QQpay2 param count error 0", nullptr},
        {u"qqpay2", {Text(u"http://pay.example/")}, true, 0, u"[MC] QQpay2: http://pay.example/", nullptr},
        {u"launch", {}, true, 0, u"[MC] launch param count error 0",
         [](PageCommandsTest&) { EXPECT_TRUE(sLaunched.empty()); }},
        {u"launch", {Text(u"https://help.example/")}, true, 1, u"[MC] launch: https://help.example/",
         [](PageCommandsTest&) {
             // A web target goes through the launch hook as "web:". A folder path or a value that
             // is not text is refused before the hook, and the refusal log shows the text read,
             // empty for an integer.
             ASSERT_EQ(sLaunched.size(), 1u);
             EXPECT_EQ(sLaunched[0], u"web:https://help.example/");
         }},
        {u"launch", {Text(u"C:\\Windows")}, true, 0, u"[MC] launch refused: C:\\Windows",
         [](PageCommandsTest&) { EXPECT_TRUE(sLaunched.empty()); }},
        {u"launch", {Integer(5)}, true, 0, u"[MC] launch refused: ",
         [](PageCommandsTest&) { EXPECT_TRUE(sLaunched.empty()); }},
        {u"refresh", {}, false, -1, nullptr, [](PageCommandsTest&) { EXPECT_FALSE(QuitPosted()); }},
        {u"refresh", {Text(u"http://game.example/again")}, true, -1,
         u"[MC] Switch location to: http://game.example/again, restart 0",
         [](PageCommandsTest&) { EXPECT_TRUE(QuitPosted()); }},
        // "refresh" goes only to web addresses.
        {u"refresh", {Text(u"javascript:alert(document.cookie)")}, true, 0,
         u"[MC] refresh to javascript:alert(document.cookie) refused: no web address",
         [](PageCommandsTest&) { EXPECT_FALSE(QuitPosted()); }},
        {u"refresh", {Text(u"file:///c:/windows/win.ini")}, true, 0, u"refused: no web address",
         [](PageCommandsTest&) { EXPECT_FALSE(QuitPosted()); }},
        {u"refresh", {Integer(3)}, true, 0, u"[MC] refresh to  refused",
         [](PageCommandsTest&) { EXPECT_FALSE(QuitPosted()); }},
        {u"gameword", {Integer(1)}, true, -1, u"[MC] _WM_INVOKE called, gameword",
         [](PageCommandsTest& t) {
             // A word the launcher does not own is logged as called and left untouched, with no
             // result and no quit.
             EXPECT_EQ(t.state.quitState, 0);
             EXPECT_FALSE(QuitPosted());
         }},
    };
    // Per-case resets, so a flag set by one row cannot make the next row pass.
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases.data()));
        state.quitState = 0;
        state.loggedIn = 0;
        state.loadingSized = 1;
        state.closeRegistered = 0;
        sLaunched.clear();
        VoluxTest::LogCapture log;
        EXPECT_EQ(Run(c.word, c.withList ? &c.values : nullptr, plugin), c.result);
        if (c.logLine != nullptr) {
            EXPECT_NE(log.trace.find(c.logLine), std::u16string::npos);
        }
        if (c.check)
            c.check(*this);
        // The video window is destroyed after each case, so the next openvideo row starts from a
        // null videoPage.
        if (state.videoPage != nullptr) {
            DestroyWebWindow(state.videoPage);
            state.videoPage = nullptr;
        }
    }
}

// With the default empty kick function, an empty or null word is the kick. It logs off to exitURL,
// or to serverLogoutURL when exitURL is empty, and posts a quit. Once kickFunction is named, only
// that name kicks. With both addresses empty the kick does nothing.
TEST_F(PageCommandsTest, KickCommandSwitchesToTheExitAddressAndEndsTheLoop) {
    // A null word is the empty word, and the empty kick command matches it.
    state.exitURL = u"http://game.example/bye";
    VoluxTest::LogCapture log;
    EXPECT_EQ(Run(nullptr, nullptr, plugin), -1);
    EXPECT_NE(log.trace.find(u"[MC] Logoff to http://game.example/bye"), std::u16string::npos);
    EXPECT_TRUE(QuitPosted());

    // Without an exit address the server's log-out address is taken; a named kick command
    // needs its name.
    state.exitURL = u"";
    state.serverLogoutURL = u"http://server.example/out";
    state.kickFunction = u"kicked";
    // Cleared so the next search only finds lines written after this point.
    log.Clear();
    Run(u"", nullptr, plugin);
    EXPECT_FALSE(QuitPosted());
    Run(u"kicked", nullptr, plugin);
    EXPECT_NE(log.trace.find(u"[MC] Logoff to http://server.example/out"), std::u16string::npos);
    EXPECT_TRUE(QuitPosted());

    // Nothing to go to: nothing happens.
    state.serverLogoutURL = u"";
    Run(u"kicked", nullptr, plugin);
    EXPECT_FALSE(QuitPosted());
}

// The kick word first calls the script function setKickFunc named, then leaves for the exit
// address; neither happens for a page the launcher does not trust.
TEST_F(PageCommandsTest, KickCallsTheNamedScriptFunctionThenLeavesForAWebAddressOnly) {
    // One script state for the whole test, so the counter adds up across the cases below.
    LuaScriptManager scripts;
    Variable result;
    ASSERT_TRUE(scripts.RunString(result, u"kicks = 0 function onKicked() kicks = kicks + 1 end", u"test.lua",
                                  _RUN_DISCARD));
    // Reads the counter back, or -1 when the script cannot run.
    auto kicks = [&scripts]() {
        Variable count;
        return scripts.RunString(count, u"return kicks", u"test.lua", _RUN_CONVERT) ? int(count.AsInt64()) : -1;
    };
    // A page outside frameURLs: the kick word neither calls the function nor leaves.
    CommandSender stranger;
    stranger.kind = _SENDER_PAGE;
    stranger.address = u"http://ads.example/";
    state.kickFunction = u"onKicked";
    state.exitURL = u"http://game.example/bye";
    Run(u"onKicked", nullptr, stranger);
    EXPECT_EQ(kicks(), 0);
    EXPECT_FALSE(QuitPosted());

    struct Case {
        const char16_t* function;
        const char16_t* exitURL;
        int kicks;
        bool quits;
        const char16_t* logLine;
    } cases[] = {
        {u"onKicked", u"http://game.example/bye", 1, true, u"[MC] Logoff to http://game.example/bye"},
        {u"onKicked", u"javascript:alert(1)", 2, false, u"[MC] Logoff address javascript:alert(1) refused"},
        {u"onKicked", u"", 3, false, nullptr},  // nowhere to go: the function alone
        {u"missing", u"http://game.example/bye", 3, true, u"[MC] Kick function missing is not defined"},
        {u"os.exit", u"http://game.example/bye", 3, true, u"[MC] Kick function os.exit is no script name"},
    };
    // Expected counts run 1, 2, 3, 3, 3. A refused exit address still calls the function. An
    // undefined function, or a name that is not a plain script name, is logged and not called, but
    // the launcher still leaves for a web exit address.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        state.kickFunction = c.function;
        state.exitURL = c.exitURL;
        VoluxTest::LogCapture log;
        Run(c.function, nullptr, plugin);
        EXPECT_EQ(kicks(), c.kicks);
        EXPECT_EQ(QuitPosted(), c.quits);
        if (c.logLine != nullptr) {
            EXPECT_NE(log.trace.find(c.logLine), std::u16string::npos);
        }
    }
}

// A page not under a listed frame address is refused launch, the close click and the kick.
// logindone still works for it. A page under the listed frame address may launch.
TEST_F(PageCommandsTest, AnUntrustedPageMayNotActOnTheLauncher) {
    state.frameURLs.Append(WString(u"http://frame.example/"));
    CommandSender page;
    page.kind = _SENDER_PAGE;
    page.address = u"http://ads.example/banner";
    std::vector<CommandValue> target = {Text(u"https://help.example/")};
    std::vector<CommandValue> closeClick = {Text(u"close"), Text(u"click")};
    VoluxTest::LogCapture log;
    EXPECT_EQ(Run(u"launch", &target, page), 0);
    EXPECT_TRUE(sLaunched.empty());
    EXPECT_NE(log.trace.find(u"[MC] _WM_INVOKE launch refused from http://ads.example/banner"), std::u16string::npos);
    EXPECT_EQ(Run(u"button", &closeClick, page), 0);
    EXPECT_EQ(state.quitState, 0);
    Run(u"", nullptr, page);  // the kick command
    EXPECT_FALSE(QuitPosted());
    // Words that only report stay open to every page.
    Run(u"logindone", nullptr, page);
    EXPECT_EQ(state.loggedIn, 1);

    page.address = u"http://frame.example/lobby";
    EXPECT_EQ(Run(u"launch", &target, page), 1);
    EXPECT_EQ(sLaunched.size(), 1u);
}

// One overlong argument refuses the whole command, so closeRegistered stays 0. A count with no
// values behind it, or a negative count, stops logindone before it runs. An overlong word is
// refused and logged.
TEST_F(PageCommandsTest, OverlongTextsAndUnreadableListsChangeNothing) {
    std::u16string longText(_MAX_COMMAND_TEXT + 1, u'a');
    std::vector<CommandValue> values = {Text(u"close"), Text(longText.c_str())};
    VoluxTest::LogCapture log;
    EXPECT_EQ(Run(u"button", &values, plugin), 0);
    EXPECT_EQ(state.closeRegistered, 0);
    EXPECT_NE(log.trace.find(u"argument longer than 2048 characters refused"), std::u16string::npos);

    CommandArguments broken;
    broken.count = 3;  // no values behind the count
    RunCommandWord(state, plugin, u"logindone", &broken);
    EXPECT_EQ(state.loggedIn, 0);
    broken.count = -4;
    RunCommandWord(state, plugin, u"logindone", &broken);
    EXPECT_EQ(state.loggedIn, 0);

    RunCommandWord(state, plugin, longText.c_str(), nullptr);
    EXPECT_NE(log.trace.find(u"[MC] _WM_INVOKE word longer than 2048 characters refused"), std::u16string::npos);
}

// After "reg", WM_CLOSE neither asks nor quits and the window stays. After "unreg", the close asks
// again, and AnswerNo declines.
TEST_F(PageCommandsTest, RegisteredCloseGoesToTheGameInsteadOfAsking) {
    std::vector<CommandValue> reg = {Text(u"close"), Text(u"reg")};
    Run(u"button", &reg, plugin);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 0);
    EXPECT_EQ(state.quitState, 0);
    EXPECT_FALSE(QuitPosted());
    EXPECT_TRUE(IsWindow(window));

    std::vector<CommandValue> unreg = {Text(u"close"), Text(u"unreg")};
    Run(u"button", &unreg, plugin);
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(sAsked, 1);
}

// Carries the window and the raw message arguments to the worker thread.
struct CrossThreadSend {
    HWND window;
    WPARAM word;
    LPARAM list;
};

// SendMessageW to a window of another thread blocks until that thread handles the message.
DWORD WINAPI SendFromAnotherThread(void* parameter) {
    auto* send = static_cast<CrossThreadSend*>(parameter);
    SendMessageW(send->window, _WM_INVOKE, send->word, send->list);
    return 0;
}

// The wParam and lParam values point nowhere readable, so a handler that read them before checking
// the calling thread would fault. The log must show the refusal and no handled word.
TEST_F(PageCommandsTest, CommandsFromAnotherThreadAreRefusedUnread) {
    // Pointers that would fault if read: the handler must not touch them.
    CrossThreadSend send = {window, WPARAM(0x10), LPARAM(0x20)};
    VoluxTest::LogCapture log;
    HANDLE thread = CreateThread(nullptr, 0, &SendFromAnotherThread, &send, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The sent message is handled while this thread takes its messages.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, 5000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        // PeekMessageW handles incoming sent messages as it looks, and PM_NOREMOVE leaves posted
        // messages in the queue.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(thread);
    EXPECT_NE(log.trace.find(u"[MC] _WM_INVOKE from another thread or process refused"), std::u16string::npos);
    EXPECT_EQ(log.trace.find(u"_WM_INVOKE called"), std::u16string::npos);
}

// The sender is the page window holding focus, with its document location as the address. gamePage
// turns true only after the page is added to state.pages, and crossThread stays false on the
// window's own thread. With focus on the main window itself, the sender is unknown.
TEST_F(PageCommandsTest, TheSenderIsThePageHoldingTheInput) {
    VoluxTest::FakePageDocument document;
    document.location = u"http://frame.example/lobby";
    WebWindow* page = VoluxTest::MakeFakePage(window, document);
    ASSERT_NE(page, nullptr);
    SetFocus(page->window);
    CommandSender sender = SenderOfCommand(state, window);
    EXPECT_EQ(sender.kind, _SENDER_PAGE);
    EXPECT_EQ(sender.address, u"http://frame.example/lobby");
    EXPECT_FALSE(sender.gamePage);
    EXPECT_FALSE(sender.crossThread);
    AddGamePage(state.pages, page);
    EXPECT_TRUE(SenderOfCommand(state, window).gamePage);

    SetFocus(window);
    EXPECT_EQ(SenderOfCommand(state, window).kind, _SENDER_UNKNOWN);
}

// Words that act on the launcher: the kick function name, refresh, launch, openvideo and the
// payment words, whatever their values, and button only with close and click. Matching is
// case-sensitive, so "Launch" is not such a word. A null word counts only when kickFunction is
// empty.
TEST(PageCommandWords, WordsThatActOnTheLauncher) {
    LauncherState state;
    state.kickFunction = u"kick";
    CommandValue closeClick[] = {Text(u"close"), Text(u"click")};
    CommandValue closeShow[] = {Text(u"close"), Text(u"show")};
    CommandValue otherClick[] = {Text(u"menu"), Text(u"click")};
    struct Case {
        const char16_t* word;
        CommandValue* values;
        int count;
        bool acting;
    } cases[] = {
        {u"kick", nullptr, 0, true},     {u"refresh", nullptr, 0, true},    {u"launch", nullptr, 0, true},
        {u"openvideo", nullptr, 0, true}, {u"qqpay", nullptr, 0, true},     {u"qqpay2", nullptr, 0, true},
        {u"button", closeClick, 2, true}, {u"button", closeShow, 2, false}, {u"button", otherClick, 2, false},
        {u"logindone", nullptr, 0, false}, {u"maxwin", nullptr, 0, false},  {u"Launch", nullptr, 0, false},
        {u"gameword", nullptr, 0, false},  {nullptr, nullptr, 0, false},  // empty word, kick command set
    };
    // A list is passed only for rows with values, and the failure message streams the word's
    // length.
    for (const Case& c : cases) {
        CommandArguments list;
        list.count = c.count;
        list.values = c.values;
        EXPECT_EQ(IsLauncherWord(state, c.word, c.values != nullptr ? &list : nullptr), c.acting)
            << (c.word != nullptr ? std::u16string(c.word).size() : 0);
    }
    state.kickFunction = u"";
    EXPECT_TRUE(IsLauncherWord(state, nullptr, nullptr));  // a null word is the empty kick command
}

} // namespace
} // namespace Volux
