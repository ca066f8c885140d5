/*
 * Runs the pages' part of each main-loop turn. RunWebTurn makes or reuses the game page inside the
 * main window and enters the main window's message loop. RunFrameTurn shows the game frame with
 * state.gamePage and falls back to the main window's loop when that page is away.
 * AttachToGameFrame reparents a page as a child or as a floating tool window, depending on the
 * frame's region; EndPageTurn uses it to return the frame mode's game page after the popups are
 * destroyed. OpenRequestedPages builds the recorded page requests at start-up, and ReleasePages
 * destroys every page at shutdown.
 */
#include "launcher/PageTurns.h"

#include "Common/Log.h"
#include "launcher/GameParameterWait.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/MessageLoop.h"
#include "launcher/PageEvents.h"
#include "ui/FrameWindow.h"
#include "ui/MainWindow.h"

namespace Volux {

namespace {

// A null window counts as hidden, so a page's window can be passed without checking it first.
bool IsShown(HWND window) { return window != nullptr && IsWindowVisible(window); }

// The pointer is taken by reference so the state's popup field is cleared together with the
// window; a null field is left alone.
void DestroyPopup(WebWindow*& page) {
    if (page != nullptr) {
        DestroyWebWindow(page);
        page = nullptr;
    }
}

// An id with no button is skipped without a log line.
void SetEntryText(MainWindow& main, int id, const char16_t* text) {
    if (TitleBarButton* button = main.FindButton(id))
        button->text = text;
}

} // namespace

void RunWebTurn(LauncherState& state) {
    PrintLine(u"[MC] Show web window");
    if (!EnsureMainWindow(state)) {
        // Nothing could ever end a turn without a window: the launcher ends.
        state.quitState = _QUIT_NORMAL;
        return;
    }
    HWND main = state.mainWindowRecord.window;
    // A page is made only when the list has no game page, so a later turn reuses the page at its
    // current address instead of loading gameURL again.
    if (FindGamePage(state.pages) == nullptr) {
        // Until the page paints, the client area shows the logo.
        state.mainWindowRecord.logoShown = 1;
        RECT client;
        GetClientRect(main, &client);
        if (WebWindow* page = CreateGamePage(state, main, 0, 0, client.right, client.bottom)) {
            PrintLine(u"[MC] Show page at: %ls", state.gameURL.Text());
            Navigate(*page, state.gameURL);
        }
    }
    // The window is maximised only when the start flag is set and loadingSized is not; with both
    // set it gets a plain SW_SHOW.
    const bool maximise = (state.windowFlags & LauncherState::_FLAG_MAXIMISE_AT_START) != 0 && !state.loadingSized;
    ShowWindow(main, maximise ? SW_SHOWMAXIMIZED : SW_SHOW);
    // The page is looked up again because its creation may have failed. It is sized to the client
    // area after showing, since maximising changes that area.
    if (WebWindow* page = FindGamePage(state.pages)) {
        // A minimised window is restored first so the client rectangle is that of the restored
        // window.
        if (IsIconic(main))
            ShowWindow(main, SW_RESTORE);
        RECT client;
        GetClientRect(main, &client);
        if (page->window != nullptr)
            MoveWindow(page->window, 0, 0, client.right, client.bottom, TRUE);
        ShowPage(*page, false);
    }
    UpdateWindow(main);
    LogGameWindowShown();
    SetForegroundWindow(main);
    // Blocks until the main window's loop ends, with GameParameterIdle passed as the idle routine.
    RunMessageLoop(main, &GameParameterIdle, nullptr, true);
}

void RunFrameTurn(LauncherState& state) {
    PrintLine(u"[MC] Show frame window, %d, %d", state.gameShown, state.refreshing);
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    // The frame part runs only while the game has not been shown; once gameShown is set the turn
    // goes straight to the main window below.
    if (!state.gameShown) {
        gameFrame->Show();
        state.frameShown = 1;
        if (state.mainWindowRecord.window != nullptr)
            ShowWindow(state.mainWindowRecord.window, SW_HIDE);
        // A page of kind _PAGE_OVER_FRAME keeps its placement and is not reparented.
        if (state.gamePage != nullptr && state.gamePage->kind != _PAGE_OVER_FRAME)
            AttachToGameFrame(*state.gamePage, *gameFrame);
        if (state.gamePage != nullptr)
            ShowPage(*state.gamePage, false);
        // A layered frame is on screen once shown; a direct one paints in UpdateWindow.
        UpdateWindow(gameFrame->window);
        LogGameWindowShown();
        SetForegroundWindow(gameFrame->window);
        SetFocus(gameFrame->window);
        // During a refresh the frame's loop is skipped and the turn falls through to the main
        // window.
        if (!state.refreshing)
            RunMessageLoop(gameFrame->window, nullptr, nullptr, true);
        // The turn ends here when the loop finished with the game still unshown and no refresh
        // under way.
        if (!state.gameShown && !state.refreshing) {
            PrintLine(u"[MC] Show frame window return, %d, %d", 0, 0);
            return;
        }
    }
    if (!EnsureMainWindow(state)) {
        state.quitState = _QUIT_NORMAL;
        return;
    }
    // A missing or hidden game page leaves only the main window's loop to run. With a visible page
    // the turn ends without any loop.
    const bool pageAway = state.gamePage == nullptr || !IsShown(state.gamePage->window);
    if (pageAway && (state.gameShown || state.refreshing)) {
        PrintLine(u"[MC] No game window, continue loop main window.");
        RunMessageLoop(state.mainWindowRecord.window, &GameParameterIdle, nullptr, true);
    }
}

void AttachToGameFrame(WebWindow& page, FrameWindow& frame) {
    HWND window = page.window;
    if (window == nullptr || frame.window == nullptr)
        return;
    // A non-empty region takes the child path, and an empty one takes the popup path. Both paths
    // rewrite the styles that SetWindowPos applies at the end.
    if (!frame.region.IsEmpty()) {
        // The region cuts the frame's shape: the page lives inside it.
        SetWindowLongPtrW(window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
        SetWindowLongPtrW(window, GWL_EXSTYLE, 0);
        SetParent(window, frame.window);
        // A child page is not tracked as the frame's attachedWindow, so the frame forgets it if it
        // was recorded there.
        if (frame.attachedWindow == window)
            frame.attachedWindow = nullptr;
    } else {
        // A layered frame cannot hold children: the page floats over it.
        SetParent(window, nullptr);
        SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
        SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
        frame.attachedWindow = window;
    }
    // SWP_FRAMECHANGED makes the new styles take effect without moving, sizing or activating the
    // page.
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

void EndPageTurn(LauncherState& state) {
    DestroyPopup(state.imPage);
    DestroyPopup(state.videoPage);
    state.chatWasVisible = 0;
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    WebWindow* page = FindGamePage(state.pages);
    // This needs the frame mode, a game page and a game frame. The page is hidden before it goes
    // back to the frame.
    if (state.mcType == _MODE_FRAME_PAGES && page != nullptr && gameFrame != nullptr) {
        HidePage(*page);
        AttachToGameFrame(*page, *gameFrame);
    }
    MainWindow& main = state.mainWindowRecord;
    // The chat entry gets vipMenuText back, and the other three entries are cleared to empty text.
    SetEntryText(main, _COMMAND_CHAT, state.vipMenuText);
    SetEntryText(main, _COMMAND_USER, u"");
    SetEntryText(main, _COMMAND_SERVER_LIST, u"");
    SetEntryText(main, _COMMAND_SERVER_NAME, u"");
}

void OpenRequestedPages(LauncherState& state) {
    // In the frame mode the pages carry the game: each is listed as the game page, and the
    // first opens the last address given. In the other modes the game page is the main
    // window's; pages on frames are the frames' own and open their own addresses.
    const bool gamePages = state.mcType == _MODE_FRAME_PAGES;
    for (_dword i = 0; i < state.pageRequests.Count(); i++) {
        const PageRequest& request = state.pageRequests[i];
        // A slot outside 0 to _FRAME_SLOTS-1, or a frame without a window, skips the request
        // silently.
        FrameWindow* frame = request.slot >= 0 && request.slot < LauncherState::_FRAME_SLOTS ? state.frames[request.slot]
                                                                                            : nullptr;
        if (frame == nullptr || frame->window == nullptr)
            continue;
        WebWindow* page = CreateWebWindow(request.kind, frame->window, request.x, request.y, request.width,
                                          request.height);
        if (page == nullptr) {
            PrintLine(u"[MC] Create page on frame %d fail", request.slot);
            continue;
        }
        // An over-frame page is recorded as the frame's attachedWindow, as AttachToGameFrame does
        // for floating pages.
        if (request.kind == _PAGE_OVER_FRAME)
            frame->attachedWindow = page->window;
        InstallPageEvents(state, *page);
        HidePage(*page);
        page->showWhenDone = request.force;
        if (gamePages) {
            AddGamePage(state.pages, page);
        } else {
            PageEntry entry;
            entry.id = _PAGE_ID_ON_FRAME;
            entry.page = page;
            state.pages.Append(entry);
        }
        // The page that FindGamePage returns is not sent to its request url here; it opens
        // firstPageURL after the loop.
        if (page != FindGamePage(state.pages))
            Navigate(*page, request.url);
    }
    if (!gamePages)
        return;
    if (WebWindow* page = FindGamePage(state.pages)) {
        PrintLine(u"[MC] Open %ls in the game page", state.firstPageURL.Text());
        Navigate(*page, state.firstPageURL);
    }
}

void ReleasePages(LauncherState& state) {
    // gamePage may be held outside the list. It is destroyed on its own only when no entry points
    // to it, so a listed page is not destroyed twice.
    bool listed = false;
    for (_dword i = 0; i < state.pages.Count(); i++)
        listed = listed || state.pages[i].page == state.gamePage;
    if (!listed && state.gamePage != nullptr)
        DestroyWebWindow(state.gamePage);
    state.gamePage = nullptr;
    for (_dword i = 0; i < state.pages.Count(); i++)
        DestroyWebWindow(state.pages[i].page);
    state.pages.Clear();
    DestroyPopup(state.imPage);
    DestroyPopup(state.videoPage);
}

} // namespace Volux
