/*
 * Manages the chat and video popups held in state.imPage and state.videoPage, the title-bar blink,
 * and the boss key. ToggleChatWindow places the chat popup with ChatPopupPlace, then hides, shows
 * or creates it. OpenVideoWindow shows or creates the video popup, and FollowMainWindow keeps it
 * at its offset from the main window. ToggleBossKey hides or shows the main window together with
 * the popups and the frames after the game slot.
 */
#include "launcher/Popups.h"

#include "Common/Log.h"
#include "Platform/Shell.h"
#include "Platform/WideText_win32.h"
#include "launcher/CommandTrust.h"
#include "ui/FrameLayout.h"
#include "ui/FrameWindow.h"
#include "ui/MainWindow.h"

namespace Volux {

namespace {

bool IsShown(HWND window) { return window != nullptr && IsWindowVisible(window); }

// Focus returns to the main window after a popup is made, when there is a main window.
void TakeInputBack(const LauncherState& state) {
    if (state.mainWindowRecord.window != nullptr)
        SetFocus(state.mainWindowRecord.window);
}

// A record whose window is gone (closed for real, or destroyed by its owner) shows nothing:
// it is freed so the next request makes the popup again.
void DropWindowless(WebWindow*& page) {
    if (page != nullptr && page->window == nullptr) {
        DestroyWebWindow(page);
        page = nullptr;
    }
}

} // namespace

// A configured position other than 0,0 wins. Next comes the spot below the chat button, pulled
// left so the popup's right edge stays 6 pixels inside the main window; last comes a spot near the
// screen's top right. For a button at left 900, width 300 and main right 1100, 1200 exceeds 1094,
// so x becomes 794.
PopupPlace ChatPopupPlace(int configuredX, int configuredY, int width, const RECT* button, int mainWindowRight,
                          int screenWidth) {
    PopupPlace place;
    if (configuredX != 0 || configuredY != 0) {
        place.x = configuredX;
        place.y = configuredY;
        return place;
    }
    // A button with a negative left, or a bottom of 0 or less, is not used.
    if (button != nullptr && button->left >= 0 && button->bottom > 0) {
        place.y = button->bottom;
        place.x = button->left;
        if (mainWindowRight - 6 < button->left + width)
            place.x = mainWindowRight - width - 6;
        return place;
    }
    place.x = screenWidth - width - 30;
    place.y = 60;
    return place;
}

void ToggleChatWindow(LauncherState& state, const char16_t* address, const char16_t* title, bool recreate) {
    DropWindowless(state.imPage);
    // With recreate the existing popup is destroyed, so a new one is made with the given address
    // and title.
    if (recreate && state.imPage != nullptr) {
        DestroyWebWindow(state.imPage);
        state.imPage = nullptr;
    }
    const PopupSettings& look = state.chatPopup;
    const int width = ClampFrameExtent(look.width);
    const int height = ClampFrameExtent(look.height);
    MainWindow& main = state.mainWindowRecord;
    RECT button;
    const bool haveButton = main.window != nullptr && main.ButtonScreenRect(_COMMAND_CHAT, &button);
    RECT mainRect = {};
    if (main.window != nullptr)
        GetWindowRect(main.window, &mainRect);
    const PopupPlace place = ChatPopupPlace(look.x, look.y, width, haveButton ? &button : nullptr, mainRect.right,
                                            GetSystemMetrics(SM_CXSCREEN));
    // An existing popup toggles. A visible popup that is not minimised is hidden; otherwise the
    // blink is set to id 0, and the popup is moved to the computed place, shown, restored and
    // brought forward.
    if (WebWindow* chat = state.imPage) {
        if (IsShown(chat->window) && !IsIconic(chat->window)) {
            HidePage(*chat);
            return;
        }
        SetBlinkingButton(state, 0);
        if (chat->window != nullptr)
            MoveWindow(chat->window, place.x, place.y, width, height, TRUE);
        ShowPage(*chat, false);
        if (chat->window != nullptr) {
            ShowWindow(chat->window, SW_RESTORE);
            SetForegroundWindow(chat->window);
        }
        return;
    }
    // The address matters only when no popup exists. An empty one does nothing, and one that is no
    // web address is refused with a log line.
    if (address == nullptr || address[0] == 0)
        return;
    if (!IsWebAddress(address)) {
        PrintLine(u"[MC] Chat window address refused: %ls", address);
        return;
    }
    PrintLine(u"[MC] Open IM window: %ls, %ls, xy(%d, %d), wh(%d, %d)", address, NonNull(title), place.x, place.y,
              width, height);
    WebWindow* chat = CreateWebWindow(_PAGE_CHAT_POPUP, main.window, place.x, place.y, width, height);
    if (chat == nullptr) {
        PrintLine(u"[MC] Create IM window fail");
        return;
    }
    state.imPage = chat;
    ApplyPopupLook(*chat, look);
    SetPageOption(*chat, 'm', 0);
    SetPageOption(*chat, 's', 0);
    SetPageOption(*chat, 'c', 0);
    chat->hideOnClose = 1;
    if (chat->window != nullptr)
        SetWindowTextW(chat->window, WidePtr(NonNull(title)));
    Navigate(*chat, address);
    // It shows itself when its document completes.
    HidePage(*chat);
    TakeInputBack(state);
}

bool OpenVideoWindow(LauncherState& state, int x, int y, int width, int height, const char16_t* title,
                     const char16_t* address, bool scrollBars) {
    // An empty address answers false even when a video popup already exists.
    if (address == nullptr || address[0] == 0)
        return false;
    DropWindowless(state.videoPage);
    // An existing popup is only shown again; the new position, size, title and address are not
    // applied to it.
    if (WebWindow* video = state.videoPage) {
        ShowPage(*video, true);
        if (video->window != nullptr) {
            ShowWindow(video->window, SW_RESTORE);
            SetForegroundWindow(video->window);
        }
        return true;
    }
    MainWindow& main = state.mainWindowRecord;
    WebWindow* video = CreateWebWindow(_PAGE_VIDEO_POPUP, main.window, ClampFramePosition(x), ClampFramePosition(y),
                                       ClampFrameExtent(width), ClampFrameExtent(height));
    if (video == nullptr) {
        PrintLine(u"[MC] Create video window fail");
        return false;
    }
    state.videoPage = video;
    PopupSettings look = state.videoPopup;
    // The look's titleSuffix is emptied before the look is applied, and the given title is set
    // afterwards.
    look.titleSuffix = u"";
    ApplyPopupLook(*video, look);
    SetPageOption(*video, 'm', 0);
    SetPageOption(*video, 's', scrollBars ? 1 : 0);
    SetPageOption(*video, 'c', 0);
    if (video->window != nullptr) {
        SetWindowTextW(video->window, WidePtr(NonNull(title)));
        SetWindowPos(video->window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    Navigate(*video, address);
    ShowPage(*video, true);
    TakeInputBack(state);
    return true;
}

void FollowMainWindow(LauncherState& state, bool activated) {
    WebWindow* video = state.videoPage;
    HWND main = state.mainWindowRecord.window;
    if (video == nullptr || video->window == nullptr || main == nullptr)
        return;
    RECT mainRect;
    GetWindowRect(main, &mainRect);
    // The popup's x and y act as an offset from the main window's top-left corner. It is topmost
    // only while activated is true.
    SetWindowPos(video->window, activated ? HWND_TOPMOST : HWND_NOTOPMOST, mainRect.left + video->x,
                 mainRect.top + video->y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}

void SetBlinkingButton(LauncherState& state, int id) {
    MainWindow& main = state.mainWindowRecord;
    // The blink starts at the current tick count, and blinkingButton records the id.
    main.Blink(id, GetTickCount());
    main.blinkingButton = id;
    // The normal look comes back at once when the blink ends in its dark half.
    if (main.window != nullptr)
        RedrawWindow(main.window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void ToggleBossKey(LauncherState& state, bool tray) {
    // While the game frame is visible the boss key does nothing.
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    if (gameFrame != nullptr && IsShown(gameFrame->window))
        return;
    HWND main = state.mainWindowRecord.window;
    // A visible main window is hidden, along with its tray icon when tray is set. The chat popup's
    // visibility is kept in chatWasVisible before the popup is hidden, the video popup is
    // destroyed, and each frame after the game slot is hidden.
    if (IsShown(main)) {
        if (tray)
            Shell::RemoveNotificationIcon(main);
        ShowWindow(main, SW_HIDE);
        if (WebWindow* chat = state.imPage) {
            state.chatWasVisible = IsShown(chat->window) ? 1 : 0;
            HidePage(*chat);
        }
        if (state.videoPage != nullptr) {
            DestroyWebWindow(state.videoPage);
            state.videoPage = nullptr;
        }
        for (int slot = _FRAME_GAME + 1; slot < LauncherState::_FRAME_SLOTS; slot++) {
            if (state.frames[slot] != nullptr)
                state.frames[slot]->Hide();
        }
        return;
    }
    // A hidden main window shows again and is restored if minimised. The chat popup returns only
    // if it was visible before, and the frames hidden earlier are not shown here.
    if (main == nullptr)
        return;
    // A tray icon that cannot be added is logged, and the window still shows.
    if (tray && !Shell::AddNotificationIcon(main, state.title))
        PrintLine(u"[MC] Tray icon could not be added");
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    if (IsIconic(main))
        ShowWindow(main, SW_RESTORE);
    if (state.imPage != nullptr && state.chatWasVisible)
        ShowPage(*state.imPage, true);
    state.chatWasVisible = 0;
}

} // namespace Volux
