/*
 * Handles the main window's messages for HandleMainMessage: resizing its contents, closing, focus
 * after clicks, the boss hotkey, tray clicks, and the private messages that frames, pages and the
 * game send. Frame messages carry a slot in wparam, and IsSlot checks it before the frames array
 * is read. Page messages carry pointers to text in wparam; they are refused unless sent from this
 * thread, and text longer than _MAX_MESSAGE_TEXT is refused. Server choice, log-off, close and
 * exit notices end the current turn through EndTurn, so the main loop starts the next one.
 */
#include "launcher/MainWindowMessages.h"

#include <commctrl.h>

#include "Common/Log.h"
#include "Platform/Shell.h"
#include "launcher/BossKeyConfig.h"
#include "launcher/ExitQuestion.h"
#include "launcher/Frames.h"
#include "launcher/LauncherScript.h"
#include "launcher/LoaderTurn.h"
#include "launcher/PageCommands.h"
#include "launcher/PageEvents.h"
#include "launcher/Popups.h"
#include "launcher/TurnEnd.h"
#include "loader/LoaderHost.h"
#include "ui/FrameWindow.h"
#include "ui/LoadingWindow.h"
#include "ui/MainWindow.h"
#include "ui/WindowKit.h"
#include "Platform/File.h"

namespace Volux {

namespace {

// WPARAM is unsigned, so a negative slot sent as wparam becomes a huge value and also fails.
bool IsSlot(WPARAM slot) { return slot < WPARAM(LauncherState::_FRAME_SLOTS); }

void HideFrames(LauncherState& state, int first, int last) {
    for (int slot = first; slot <= last; slot++) {
        if (state.frames[slot] != nullptr)
            state.frames[slot]->Hide();
    }
}

void FocusGame(const LauncherState& state) {
    if (state.gameWindow != nullptr)
        SetFocus(state.gameWindow);
}

// The pages inside the main window take its client area; the game window the area within the
// script's margins.
void SizeContent(LauncherState& state, HWND main) {
    // Guards against re-entry while the pages and the game window are being moved.
    static bool sSizing = false;
    if (sSizing)
        return;
    sSizing = true;
    RECT client;
    GetClientRect(main, &client);
    Array<PageEntry> inside;
    for (_dword i = 0; i < state.pages.Count(); i++) {
        const PageEntry& entry = state.pages[i];
        if (entry.page != nullptr && entry.page->window != nullptr && GetParent(entry.page->window) == main)
            inside.Append(entry);
    }
    SizePages(inside, client.right, client.bottom);
    if (state.gameWindow != nullptr) {
        const int* m = state.gameMargins;
        // Margins of 10, 20, 10, 20 in an 800 by 600 client area put the game window at 10, 20
        // with a size of 780 by 560.
        MoveWindow(state.gameWindow, m[0], m[1], client.right - m[0] - m[2], client.bottom - m[1] - m[3], TRUE);
    }
    sSizing = false;
}

void CloseMainWindow(LauncherState& state, HWND main) {
    // While the window has the loading size, close requests do nothing.
    if (state.loadingSized)
        return;
    LoaderHost& host = TheLoaderHost();
    if (state.closeRegistered) {
        host.Forward(WM_CLOSE, 0, 0);
        return;
    }
    // After the player agrees, the game also gets WM_CLOSE before the turn ends.
    if (!AskExit(state, main, state.exitURL))
        return;
    host.Forward(WM_CLOSE, 0, 0);
    EndTurn(state, _END_MAIN_TURN);
}

void PageTitle(LauncherState& state, WPARAM wparam) {
    // The pointer in wparam is read only when the message comes from this thread.
    if (!SentFromThisThread()) {
        PrintLine(u"[MC] Page title from another thread or process refused");
        return;
    }
    const auto* text = reinterpret_cast<const char16_t*>(wparam);
    // A negative length means the text ran past _MAX_MESSAGE_TEXT without ending.
    const int length = BoundedTextLength(text, _MAX_MESSAGE_TEXT);
    if (length < 0) {
        PrintLine(u"[MC] Page title longer than %d characters refused", _MAX_MESSAGE_TEXT);
        return;
    }
    const WString title(NonNull(text), length);
    PrintLine(u"[MC] Got gs name: %ls", title.Text());
    MainWindow& main = state.mainWindowRecord;
    // Set directly: an empty title empties the entry too.
    if (TitleBarButton* chat = main.FindButton(_COMMAND_CHAT)) {
        chat->text = title;
        chat->visibleIn = 255;
    }
    if (main.window != nullptr)
        RedrawWindow(main.window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void PlatformPage(LauncherState& state, WPARAM wparam) {
    const auto* record = reinterpret_cast<const PlatformPageRecord*>(wparam);
    // The null check comes before the thread check, so a null record is dropped without a log
    // line.
    if (record == nullptr)
        return;
    if (!SentFromThisThread()) {
        PrintLine(u"[MC] Platform page from another thread or process refused");
        return;
    }
    const int nameLength = BoundedTextLength(record->name, _MAX_MESSAGE_TEXT);
    const int addressLength = BoundedTextLength(record->address, _MAX_MESSAGE_TEXT);
    if (nameLength < 0 || addressLength < 0) {
        PrintLine(u"[MC] Platform page text longer than %d characters refused", _MAX_MESSAGE_TEXT);
        return;
    }
    const WString name(NonNull(record->name), nameLength);
    const WString address(NonNull(record->address), addressLength);
    PrintLine(u"[MC] Open QQ page: %d,%d,%ls,%ls", record->first, record->second, name.Text(), address.Text());
    // A zero in either number leaves the page unopened, after it has been logged.
    if (record->first != 0 && record->second != 0)
        state.platformBridge.OpenPage(record->first, record->second, name, address);
}

} // namespace

// The hotkey keeps its modifier flags in the second byte: 0x0241 has HOTKEYF_CONTROL there and
// passes, while 0x0041 has none and fails.
bool HotkeyHasModifier(int hotkey) { return ((hotkey >> 8) & (HOTKEYF_SHIFT | HOTKEYF_CONTROL | HOTKEYF_ALT)) != 0; }

void LogOff(LauncherState& state) {
    // The server's log-out address is preferred over the script's logoffURL; with neither, nothing
    // happens and the turn goes on.
    const WString address = !state.serverLogoutURL.IsEmpty() ? state.serverLogoutURL : state.logoffURL;
    if (address.IsEmpty())
        return;
    PrintLine(u"[MC] Logoff to %ls", address.Text());
    SwitchLocation(state, address, false);
    EndTurn(state, _END_MAIN_TURN);
}

void ChooseServer(LauncherState& state, int slot) {
    if (slot < 0 || slot >= LauncherState::_FRAME_SLOTS || state.frames[slot] == nullptr)
        return;
    FrameWindow* frame = state.frames[slot];
    int index = -1;
    if (FrameComboBox* list = frame->FindComboBox(0)) {
        if (list->control != nullptr)
            index = int(SendMessageW(list->control, CB_GETCURSEL, 0, 0));
    }
    if (index < 0 || _dword(index) >= state.serverNames.Count() || _dword(index) >= state.serverURLs.Count())
        return;
    const WString name = state.serverNames[index];
    const WString address = state.serverURLs[index];
    PrintLine(u"[MC] Change server to %ls", name.Text());
    // Choosing the current server needs confirming. With a confirmation frame, a box asking for a
    // refresh is shown and this call ends without switching. Without one, a modal question decides
    // here.
    if (name == state.currentServerName) {
        if (state.frames[_FRAME_CONFIRMATION] != nullptr) {
            ShowConfirmationBox(state, _CONFIRM_REFRESH, state.sameServerPrompt);
            return;
        }
        if (!Confirm(state.mainWindowRecord.window, state.sameServerPrompt, state.title))
            return;
    }
    // A refused address (logged there) leaves the current server and the turn as they are.
    if (!SwitchLocation(state, address, true))
        return;
    state.currentServerName = name;
    frame->SetLabelText(0, name);
    EndTurn(state, _END_MAIN_TURN);
}

void AcceptBossKey(LauncherState& state, int slot) {
    if (slot < 0 || slot >= LauncherState::_FRAME_SLOTS || state.frames[slot] == nullptr)
        return;
    FrameWindow* frame = state.frames[slot];
    const int hotkey = frame->Hotkey(0);
    const bool enabled = frame->IsChecked(0);
    const bool modifier = HotkeyHasModifier(hotkey);
    // A key without Shift, Ctrl or Alt is refused only while the key is enabled. The prompt is
    // modal when there is no confirmation frame and a box otherwise, and the boss key frame stays
    // open.
    if (!modifier && enabled) {
        if (state.frames[_FRAME_CONFIRMATION] == nullptr)
            Confirm(frame->window, state.hotkeyTooSimplePrompt, state.promptCaption);
        else
            ShowConfirmationBox(state, _CONFIRM_NOTHING, state.hotkeyTooSimplePrompt);
        return;
    }
    // A disabled key without a modifier is stored as 0.
    state.bossHotkey = modifier ? hotkey : 0;
    state.bossKeyEnabled = enabled ? 1 : 0;
    HWND main = state.mainWindowRecord.window;
    if (main != nullptr) {
        if (enabled)
            Shell::SetBossHotkey(main, _dword(state.bossHotkey));
        else
            UnregisterHotKey(main, 0);
    }
    BossKeyConfig config;
    config.hotkey = state.bossHotkey;
    config.enabled = enabled;
    // The choice is saved in the current directory, which ResolveInstallFolder makes the install
    // folder.
    WriteBossKeyConfig(FileSystem::CurrentDirectory(), config);
    frame->Hide();
}

bool HandleMainMessage(LauncherState& state, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND main = state.mainWindowRecord.window;
    // Returning true marks a message as handled; false leaves it with the window as well.
    switch (message) {
    case WM_SIZE:
        if (main != nullptr)
            SizeContent(state, main);
        return true;
    case WM_ACTIVATE:
        FollowMainWindow(state, LOWORD(wparam) != WA_INACTIVE);
        return false;
    case WM_WINDOWPOSCHANGED:
        FollowMainWindow(state, GetActiveWindow() == main);
        return false;
    case WM_CLOSE:
        CloseMainWindow(state, main);
        return true;
    case WM_NCLBUTTONDOWN:
        // A click on the title bar hides the popup frames from the server list to the
        // confirmation.
        HideFrames(state, _FRAME_SERVER_LIST, _FRAME_CONFIRMATION);
        return false;
    case WM_LBUTTONDOWN:
        HideFrames(state, _FRAME_SERVER_LIST, _FRAME_CONFIRMATION);
        FocusGame(state);
        return false;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        // After a button release, focus returns to the main window, even if the press gave it to
        // the game.
        if (main != nullptr)
            SetFocus(main);
        return false;
    case WM_RBUTTONDOWN:
        FocusGame(state);
        return false;
    case WM_HOTKEY:
        ToggleBossKey(state, true);
        return true;
    case _WM_INVOKE:
        // wparam and lparam are taken as pointers to the command word and its arguments.
        RunCommandWord(state, SenderOfCommand(state, main), reinterpret_cast<const char16_t*>(wparam),
                       reinterpret_cast<CommandArguments*>(lparam));
        return true;
    case Shell::_NOTIFY_MESSAGE:
        // Only wparam 0 with a left-button press toggles the boss key, passing false where
        // WM_HOTKEY passes true.
        if (wparam == 0 && lparam == WM_LBUTTONDOWN)
            ToggleBossKey(state, false);
        return true;
    case _WM_EXIT_NOTICE:
        PrintLine(u"[MC] Notified to exit");
        EndTurn(state, _END_QUIT);
        return true;
    case _WM_SERVER_CHOSEN:
        if (IsSlot(wparam))
            ChooseServer(state, int(wparam));
        return true;
    case _WM_LOG_OFF:
        LogOff(state);
        return true;
    case _WM_BOSS_KEY_ACCEPTED:
        if (IsSlot(wparam))
            AcceptBossKey(state, int(wparam));
        return true;
    case _WM_CONFIRMED:
        if (IsSlot(wparam))
            AcceptConfirmation(state, int(wparam), _END_QUIT);
        return true;
    case _WM_FRAME_DISMISSED:
        if (IsSlot(wparam) && state.frames[wparam] != nullptr)
            state.frames[wparam]->Hide();
        return true;
    case _WM_PAGE_NEW_MESSAGE:
        PrintLine(u"[MC] Got new message");
        SetBlinkingButton(state, _COMMAND_CHAT);
        return true;
    case _WM_PAGE_TITLE:
        PageTitle(state, wparam);
        return true;
    case _WM_PAGE_RESTORED:
        PrintLine(u"[MC] Clear blur state");
        SetBlinkingButton(state, 0);
        return true;
    case _WM_PLATFORM_PAGE:
        PlatformPage(state, wparam);
        return true;
    default:
        // The game's own private messages; system messages stay with the window.
        if (message >= WM_USER && message < 0x8000)
            return TheLoaderHost().ForwardReceived(message, wparam, lparam) != 0;
        return false;
    }
}

} // namespace Volux
