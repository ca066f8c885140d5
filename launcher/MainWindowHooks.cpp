/*
 * Builds and tears down the main window and turns its menu and title-bar commands into launcher
 * actions. EnsureMainWindow creates the window once, wires OnMainCommand and OnMainMessage as its
 * callbacks, and adds the tray icon and boss hotkey. DestroyMainWindow removes both before the
 * window goes. Both callbacks reach the launcher record through LauncherState::Instance, and
 * messages go on to HandleMainMessage.
 */
#include "launcher/MainWindowHooks.h"

#include "Common/Log.h"
#include "Platform/Shell.h"
#include "launcher/CommandTrust.h"
#include "launcher/ExitQuestion.h"
#include "launcher/FrameDialogs.h"
#include "launcher/LoaderTurn.h"
#include "launcher/MainWindowMessages.h"
#include "launcher/PageEvents.h"
#include "launcher/Popups.h"
#include "launcher/TurnEnd.h"
#include "loader/LoaderHost.h"
#include "ui/FrameLayout.h"
#include "ui/FrameWindow.h"
#include "ui/MainWindow.h"

namespace Volux {

namespace {

// Shows a hidden frame slot centred over the main window, or under a title-bar entry; hides a
// visible one.
void ToggleFrame(LauncherState& state, int slot, const RECT* under) {
    FrameWindow* frame = state.frames[slot];
    if (frame == nullptr || frame->window == nullptr)
        return;
    if (IsWindowVisible(frame->window)) {
        frame->Hide();
        return;
    }
    if (slot == _FRAME_BOSS_KEY)
        PresetBossKeyFrame(state, *frame);
    int x = 0;
    int y = 0;
    if (under != nullptr) {
        RECT frameRect;
        GetWindowRect(frame->window, &frameRect);
        // Lines the frame's right edge up with the entry's right edge, just below it: entry right
        // 900, bottom 40 and frame width 300 give x 600, y 40.
        x = under->right - (frameRect.right - frameRect.left);
        y = under->bottom;
    }
    PlaceFrameDialog(*frame, state.mainWindow != nullptr ? state.mainWindow->window : nullptr, x, y, 0);
}

} // namespace

bool EnsureMainWindow(LauncherState& state) {
    MainWindow& main = state.mainWindowRecord;
    // The pointer is set even when the window already exists, so after this call mainWindow is
    // never null.
    state.mainWindow = &main;
    if (main.window != nullptr)
        return true;
    int width = state.width;
    int height = state.height;
    _dword flags = state.windowFlags;
    // The loading size applies only when both values are set; it also drops maximise-at-start and
    // sets loadingSized, which makes CloseMainWindow ignore close requests.
    if (state.loadingWidth != 0 && state.loadingHeight != 0) {
        width = state.loadingWidth;
        height = state.loadingHeight;
        flags &= ~LauncherState::_FLAG_MAXIMISE_AT_START;
        state.loadingSized = 1;
    }
    // Script sizes are clamped first, so the centring cannot overflow.
    width = ClampFrameExtent(width);
    height = ClampFrameExtent(height);
    // Centres on the primary screen: a screen width of 1920 and a width of 1200 give x 360.
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    main.events.onCommand = &OnMainCommand;
    main.events.onMessage = &OnMainMessage;
    if (!main.Create(x, y, state.title.Text(), width, height, flags)) {
        PrintBoth(u"[MC] Create main window fail");
        return false;
    }
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(Shell::_PROGRAM_ICON));
    if (icon != nullptr)
        SendMessageW(main.window, WM_SETICON, ICON_BIG, LPARAM(icon));
    // Failures of the tray icon and the boss key are only logged; the window still counts as made.
    if (!Shell::AddNotificationIcon(main.window, state.title))
        PrintLine(u"[MC] Tray icon could not be added");
    if (state.bossKeyEnabled != 0 && state.bossHotkey != 0 && !Shell::SetBossHotkey(main.window, _dword(state.bossHotkey)))
        PrintLine(u"[MC] Boss key 0x%x could not be registered", unsigned(state.bossHotkey));
    return true;
}

void DestroyMainWindow(LauncherState& state) {
    MainWindow& main = state.mainWindowRecord;
    if (main.window == nullptr)
        return;
    // The tray icon and the hotkey belong to the window handle, so they are removed before
    // Destroy.
    Shell::RemoveNotificationIcon(main.window);
    Shell::SetBossHotkey(main.window, 0);
    main.Destroy();
}

void OnMainCommand(int id, const char16_t* text, const char16_t* value) {
    LauncherState* state = LauncherState::Instance();
    if (state == nullptr)
        return;
    MainWindow& main = state->mainWindowRecord;
    switch (id) {
    case _COMMAND_OPEN_ADDRESS:
        // Only web addresses go to the shell.
        if (IsWebAddress(value)) {
            Shell::Open(value, nullptr);
        } else if (value != nullptr && value[0] != 0) {
            PrintLine(u"[MC] Menu address refused: %ls", value);
        }
        break;
    case _COMMAND_GAME: {
        if (state->mcType == _MODE_LOADER_GAME && state->gameWindow != nullptr) {
            ShowWindow(state->gameWindow, SW_SHOW);
            UpdateWindow(state->gameWindow);
        }
        WebWindow* page = ShowPageById(state->pages, -1, main.window, nullptr, false, nullptr);
        if (page != nullptr && state->mcType == _MODE_LOADER_GAME)
            ShowPage(*page, true);
        if (state->gameWindow != nullptr)
            SetFocus(state->gameWindow);
        break;
    }
    case _COMMAND_REFRESH:
        Refresh(*state);
        break;
    case _COMMAND_CLOSE:
        // When the game registered for close, it gets WM_CLOSE through the loader host and the
        // exit question is not asked.
        if (state->closeRegistered) {
            TheLoaderHost().Forward(WM_CLOSE, 0, 0);
            break;
        }
        PrintLine(u"[MC] Exit to %ls", state->exitURL.Text());
        if (AskExit(*state, main.window, state->exitURL.Text()))
            EndTurn(*state, _END_MAIN_TURN);
        break;
    case _COMMAND_MAXIMISE:
        if (main.window != nullptr && !IsZoomed(main.window))
            ShowWindow(main.window, SW_MAXIMIZE);
        break;
    case _COMMAND_RESTORE:
        if (main.window != nullptr && IsZoomed(main.window))
            ShowWindow(main.window, SW_RESTORE);
        break;
    case _COMMAND_MINIMISE:
        // The popup frame slots from the server list to the confirmation are hidden, and so is
        // imPage, so none of them stays on screen over a minimised window.
        for (int slot = _FRAME_SERVER_LIST; slot <= _FRAME_CONFIRMATION; slot++) {
            if (state->frames[slot] != nullptr)
                state->frames[slot]->Hide();
        }
        if (state->imPage != nullptr)
            HidePage(*state->imPage);
        if (main.window != nullptr)
            ShowWindow(main.window, SW_MINIMIZE);
        break;
    case _COMMAND_TRAY:
        ToggleBossKey(*state, false);
        break;
    case _COMMAND_CHAT:
        ToggleChatWindow(*state, value, state->vipMenuText, false);
        break;
    case _COMMAND_SERVER_LIST:
    case _COMMAND_USER: {
        RECT entry;
        // Both commands place the server list frame under the server-list button; if that button
        // has no rect, nothing opens.
        if (main.ButtonScreenRect(_COMMAND_SERVER_LIST, &entry))
            ToggleFrame(*state, _FRAME_SERVER_LIST, &entry);
        break;
    }
    case _COMMAND_BOSS_KEY:
        ToggleFrame(*state, _FRAME_BOSS_KEY, nullptr);
        break;
    default:
        // A URL entry: its page takes the main window's client area, the game steps back.
        if (state->mcType == _MODE_LOADER_GAME && state->gameWindow != nullptr) {
            ShowWindow(state->gameWindow, SW_HIDE);
            SetFocus(nullptr);
        }
        // Logs when the page for this id could not be shown; without a main window both the page
        // and the log line are skipped.
        if (main.window != nullptr && ShowPageById(state->pages, id, main.window, value, true, nullptr) == nullptr)
            PrintLine(u"[MC] Menu %d: page %ls at %ls could not be shown", id, NonNull(text), NonNull(value));
        break;
    }
}

bool OnMainMessage(MainWindow&, UINT message, WPARAM wparam, LPARAM lparam) {
    LauncherState* state = LauncherState::Instance();
    if (state == nullptr)
        return false;
    // Its result is HandleMainMessage's; without a launcher record the message is left unhandled.
    return HandleMainMessage(*state, message, wparam, lparam);
}

} // namespace Volux
