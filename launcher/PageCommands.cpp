/*
 * Runs the command words that reach the main window as _WM_INVOKE. RunCommandWord takes each word
 * through gates in a fixed order: the sender's thread, the word's length, the argument count, each
 * argument's length, then the trust rule for launcher words. Only then does the kick word run, a
 * table word reach its handler, or any other word go to the loader host. Handlers change
 * LauncherState and may move the game page with SwitchLocation and end the turn with EndTurn.
 */
#include "launcher/PageCommands.h"

#include <shellapi.h>

#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Script/IScriptManager.h"
#include "Platform/WideText_win32.h"
#include "launcher/LoaderTurn.h"
#include "launcher/PageEvents.h"
#include "launcher/Popups.h"
#include "launcher/TurnEnd.h"
#include "loader/LoaderHost.h"
#include "ui/LoadingWindow.h"
#include "ui/MainWindow.h"
#include "ui/WindowKit.h"
#include "Platform/File.h"

namespace Volux {

namespace {

bool ShellLaunch(const char16_t* target, bool folder) {
    // The target is the shell's file, not a command line: nothing in it can add arguments.
    const HINSTANCE result =
        ShellExecuteW(nullptr, folder ? L"explore" : L"open", WidePtr(target), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

// The opener installed by SetLaunchFunction; while it is null, RunLaunch uses ShellLaunch.
LaunchFunction sLaunch = nullptr;

bool IsScriptName(const WString& name) {
    for (int i = 0; i < name.Length(); i++) {
        const char16_t c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        // A digit is allowed only after the first character, so "save_2" passes while "2save",
        // "a.b" and the empty name fail.
        if (!letter && (i == 0 || c < u'0' || c > u'9'))
            return false;
    }
    return name.Length() > 0;
}

// The script function setKickFunc named, without arguments. The call is script text, so the
// name must be a plain script name; a name that is no function is reported, not called.
void CallKickFunction(const WString& name) {
    IScriptManager* scripts = EngineContext::Get().scriptManager;
    if (scripts == nullptr)
        return;
    if (!IsScriptName(name)) {
        PrintLine(u"[MC] Kick function %ls is no script name", name.Text());
        return;
    }
    // For the name "onKick" this runs "if type(onKick) ~= 'function' then return 0 end onKick()
    // return 1"; the 0 or 1 lands in called, which tells a missing function from one that ran.
    const WString call = Format(u"if type(%ls) ~= 'function' then return 0 end %ls() return 1", name.Text(),
                                name.Text());
    Variable called;
    if (!scripts->RunString(called, call, u"kick", _RUN_CONVERT))
        PrintLine(u"[MC] Kick function %ls failed", name.Text());
    else if (!called.AsBool())
        PrintLine(u"[MC] Kick function %ls is not defined", name.Text());
}

// The kick: the script hears of it first (its function may save what the player had), then
// the game page goes to the exit or log-out address and the turn ends.
void RunKick(LauncherState& state) {
    if (!state.kickFunction.IsEmpty())
        CallKickFunction(state.kickFunction);
    // The exit address wins over the server's log-out address; with neither, the kick ends at the
    // script call and the turn goes on.
    const WString address = !state.exitURL.IsEmpty() ? state.exitURL : state.serverLogoutURL;
    if (address.IsEmpty())
        return;
    if (!IsWebAddress(address)) {
        PrintLine(u"[MC] Logoff address %ls refused: no web address", address.Text());
        return;
    }
    PrintLine(u"[MC] Logoff to %ls", address.Text());
    // SwitchLocation answers false only for an address it will not navigate to, and then the turn
    // is left running.
    if (SwitchLocation(state, address, false))
        EndTurn(state, _END_MAIN_TURN);
}

void RunRefresh(LauncherState& state, CommandArguments* arguments, int) {
    // Without a list nothing is read and no result is written; a target that is no web address
    // leaves the game page where it is.
    if (arguments == nullptr)
        return;
    WString address;
    CommandText(*arguments, 0, address);
    if (!IsWebAddress(address)) {
        PrintLine(u"[MC] refresh to %ls refused: no web address", address.Text());
        SetCommandResult(arguments, false);
        return;
    }
    if (SwitchLocation(state, address, false))
        EndTurn(state, _END_MAIN_TURN);
}

// Once this is set, Refresh forwards _WM_GAME_REFRESH to the game instead of switching the game
// page back to its address.
void RunLoginDone(LauncherState& state, CommandArguments*, int) { state.loggedIn = 1; }

void RunMaxWin(LauncherState& state, CommandArguments*, int) {
    state.loadingSized = 0;
    if (state.mainWindowRecord.window != nullptr)
        ShowWindow(state.mainWindowRecord.window, SW_SHOWMAXIMIZED);
}

void RunButton(LauncherState& state, CommandArguments* arguments, int count) {
    if (count < 2) {
        PrintLine(u"[MC] Button param count error %d", count);
        SetCommandResult(arguments, false);
        return;
    }
    WString name;
    WString action;
    CommandText(*arguments, 0, name);
    CommandText(*arguments, 1, action);
    if (name != u"close")
        return;
    MainWindow& main = state.mainWindowRecord;
    if (action == u"hide" || action == u"show") {
        // The last argument is 0 for hide and 255 for show; RDW_FRAME invalidates the non-client
        // area along with the client area, so the window repaints with the change.
        main.UpdateButton(_COMMAND_CLOSE, nullptr, nullptr, action == u"hide" ? 0 : 255);
        if (main.window != nullptr)
            RedrawWindow(main.window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    } else if (action == u"reg") {
        state.closeRegistered = 1;
    } else if (action == u"unreg") {
        state.closeRegistered = 0;
    } else if (action == u"click") {
        // A click ends the turn with _END_QUIT, not with _END_MAIN_TURN as the kick and refresh
        // do.
        EndTurn(state, _END_QUIT);
    }
}

void RunPopup(LauncherState& state, CommandArguments* arguments, int count) {
    if (count < 6) {
        PrintLine(u"[MC] Openvideo / QQpay param count error %d", count);
        SetCommandResult(arguments, false);
        return;
    }
    const int x = CommandInteger(*arguments, 0);
    const int y = CommandInteger(*arguments, 1);
    const int width = CommandInteger(*arguments, 2);
    const int height = CommandInteger(*arguments, 3);
    WString title;
    WString address;
    CommandText(*arguments, 4, title);
    CommandText(*arguments, 5, address);
    const bool scrollBars = CommandBoolean(*arguments, 6);
    PrintLine(u"[MC] Openvideo / QQpay: %d,%d,%d,%d,%ls,%ls,%d", x, y, width, height, title.Text(), address.Text(),
              scrollBars ? 1 : 0);
    // An empty address passes; only a non-empty one must be a web address before the popup opens.
    if (!address.IsEmpty() && !IsWebAddress(address)) {
        PrintLine(u"[MC] Popup address refused: %ls", address.Text());
        SetCommandResult(arguments, false);
        return;
    }
    SetCommandResult(arguments, OpenVideoWindow(state, x, y, width, height, title, address, scrollBars));
}

void RunQQPay2(LauncherState& state, CommandArguments* arguments, int count) {
    if (count < 1) {
        PrintLine(u"[MC] QQpay2 param count error %d", count);
        SetCommandResult(arguments, false);
        return;
    }
    WString address;
    CommandText(*arguments, 0, address);
    PrintLine(u"[MC] QQpay2: %ls", address.Text());
    SetCommandResult(arguments, state.platformBridge.Pay(address));
}

void RunLaunch(LauncherState&, CommandArguments* arguments, int count) {
    if (count < 1) {
        PrintLine(u"[MC] launch param count error %d", count);
        SetCommandResult(arguments, false);
        return;
    }
    WString target;
    CommandText(*arguments, 0, target);
    PrintLine(u"[MC] launch: %ls", target.Text());
    WString resolved;
    // ClassifyLaunchTarget resolves the target against the current directory and tells a refused
    // target from a folder or a file; a folder is opened with the "explore" verb.
    const int kind = ClassifyLaunchTarget(target, FileSystem::CurrentDirectory(), resolved);
    if (kind == _LAUNCH_REFUSED) {
        PrintLine(u"[MC] launch refused: %ls", target.Text());
        SetCommandResult(arguments, false);
        return;
    }
    const bool folder = kind == _LAUNCH_FOLDER;
    SetCommandResult(arguments, (sLaunch != nullptr ? sLaunch : &ShellLaunch)(resolved, folder));
}

// Each word maps to its handler and reach; the table goes whole to IsLauncherWord's trust rule,
// and the two popup words share RunPopup.
constexpr CommandWord _COMMAND_WORDS[] = {
    {u"refresh", &RunRefresh, _REACH_LAUNCHER},
    {u"logindone", &RunLoginDone, _REACH_GAME},
    {u"maxwin", &RunMaxWin, _REACH_GAME},
    {u"button", &RunButton, _REACH_CLOSE_BUTTON},
    {u"openvideo", &RunPopup, _REACH_LAUNCHER},
    {u"qqpay", &RunPopup, _REACH_LAUNCHER},
    {u"qqpay2", &RunQQPay2, _REACH_LAUNCHER},
    {u"launch", &RunLaunch, _REACH_LAUNCHER},
};

// Every text of the list within its ceiling: a list with one too long is refused whole.
bool TextsWithinCeiling(const CommandArguments* arguments, int count) {
    WString text;
    for (int i = 0; i < count; i++) {
        if (!CommandText(*arguments, i, text))
            return false;
    }
    return true;
}

} // namespace

void SetLaunchFunction(LaunchFunction launch) { sLaunch = launch; }

const CommandWordTable& LauncherCommandWords() {
    static const CommandWordTable sTable = {_COMMAND_WORDS, int(sizeof(_COMMAND_WORDS) / sizeof(_COMMAND_WORDS[0]))};
    return sTable;
}

bool IsLauncherWord(const LauncherState& state, const char16_t* word, const CommandArguments* arguments) {
    return IsLauncherWord(LauncherCommandWords(), state.kickFunction, word, arguments);
}

void RunCommandWord(LauncherState& state, const CommandSender& sender, const char16_t* word,
                    CommandArguments* arguments) {
    // This is checked first, so a cross-thread word and list are never dereferenced and no result
    // can be written back into them.
    if (sender.crossThread) {
        // Another thread's or process's pointers: neither the word nor the list is read.
        PrintLine(u"[MC] _WM_INVOKE from another thread or process refused");
        return;
    }
    if (BoundedTextLength(word, _MAX_COMMAND_TEXT) < 0) {
        PrintLine(u"[MC] _WM_INVOKE word longer than %d characters refused", _MAX_COMMAND_TEXT);
        return;
    }
    const char16_t* text = NonNull(word);
    PrintLine(u"[MC] _WM_INVOKE called, %ls", text);
    // A negative count means the list could not be read; like the two checks above, this refusal
    // writes no result.
    const int count = CommandArgumentCount(arguments);
    if (count < 0) {
        PrintLine(u"[MC] _WM_INVOKE %ls: argument list unreadable, refused", text);
        return;
    }
    if (!TextsWithinCeiling(arguments, count)) {
        PrintLine(u"[MC] _WM_INVOKE %ls: argument longer than %d characters refused", text, _MAX_COMMAND_TEXT);
        SetCommandResult(arguments, false);
        return;
    }
    // The trust check comes before the kick and the table, so a sender IsTrustedCommandSource does
    // not vouch for reaches neither for a word IsLauncherWord claims.
    if (IsLauncherWord(state, text, arguments) && !IsTrustedCommandSource(state, sender)) {
        PrintLine(u"[MC] _WM_INVOKE %ls refused from %ls", text,
                  sender.kind == _SENDER_PAGE ? sender.address.Text() : u"an unknown sender");
        SetCommandResult(arguments, false);
        return;
    }
    // The kick is matched before the table, so a kick function named like a table word runs the
    // kick.
    if (state.kickFunction == text) {
        RunKick(state);
        return;
    }
    // Unknown words are forwarded with the caller's own word pointer and list, so a null word
    // reaches the loader host as null.
    if (const CommandWord* entry = LauncherCommandWords().Find(text))
        entry->handler(state, arguments, count);
    else
        TheLoaderHost().Forward(_WM_INVOKE, WPARAM(word), LPARAM(arguments));
}

CommandSender SenderOfCommand(const LauncherState& state, HWND target) {
    CommandSender sender;
    sender.crossThread = !SentFromThisThread();
    if (target != nullptr && target == state.gameWindow) {
        sender.kind = _SENDER_PLUGIN;
        return sender;
    }
    // The walk goes from the focused window up through its parents, and the first one that belongs
    // to a WebWindow names the page; gamePage is set when that page is the current game page or
    // the listed one.
    for (HWND window = GetFocus(); window != nullptr; window = GetParent(window)) {
        if (WebWindow* page = WebWindowOf(window)) {
            sender.kind = _SENDER_PAGE;
            sender.address = PageLocation(*page);
            sender.gamePage = page == state.gamePage || page == FindGamePage(state.pages);
            return sender;
        }
    }
    // With no page in focus, the sender is the plug-in only while the loader host has one loaded;
    // otherwise the kind stays at CommandSender's default.
    if (TheLoaderHost().IsLoaded())
        sender.kind = _SENDER_PLUGIN;
    return sender;
}

} // namespace Volux
