/*
 * Connects the pages' events to the launcher's state and moves the game page between addresses.
 * The handlers receive only the page, so they reach the state through LauncherState::Instance and
 * do nothing without one. A completed navigation classifies the address, records the game stage
 * and size, and in the frame mode hands the game page to the main window. SwitchLocation navigates
 * or rebuilds the game page and sets the mode, and Refresh uses it as one of its choices.
 */
#include "launcher/PageEvents.h"

#include "Common/Log.h"
#include "launcher/LauncherMessages.h"
#include "launcher/LoaderTurn.h"
#include "launcher/TurnEnd.h"
#include "loader/LoaderHost.h"
#include "ui/FrameWindow.h"
#include "ui/MainWindow.h"

namespace Volux {

namespace {

LauncherState* State() { return LauncherState::Instance(); }

bool MainWindowShown(const LauncherState& state) {
    return state.mainWindowRecord.window != nullptr && IsWindowVisible(state.mainWindowRecord.window);
}

} // namespace

void InstallPageEvents(const LauncherState& state, WebWindow& page) {
    page.events.onNavigateComplete = &OnPageNavigateComplete;
    page.events.onReady = &OnPageDocumentComplete;
    page.events.allowDestination = &OnPageDestination;
    SetPageOption(page, 'a', 0);
    SetPageOption(page, 'm', 0);
    SetPageOption(page, 'c', 0);
    SetPageOption(page, 's', state.enableScrollBar != 0 ? 1 : 0);
}

WebWindow* CreateGamePage(LauncherState& state, HWND parent, int x, int y, int width, int height) {
    WebWindow* page = CreateWebWindow(_PAGE_CHILD, parent, x, y, width, height);
    if (page == nullptr) {
        PrintLine(u"[MC] Create game page fail");
        return nullptr;
    }
    InstallPageEvents(state, *page);
    AddGamePage(state.pages, page);
    return page;
}

void OnPageNavigateComplete(WebWindow& page) {
    LauncherState* state = State();
    if (state == nullptr)
        return;
    FrameWindow* gameFrame = state->frames[_FRAME_GAME];
    // A visible game frame with an attached window is set to follow it and re-placed after every
    // navigation, before the address is looked at.
    if (gameFrame != nullptr && gameFrame->attachedWindow != nullptr && gameFrame->window != nullptr &&
        IsWindowVisible(gameFrame->window)) {
        gameFrame->followAttached = 1;
        gameFrame->PlaceAttached();
    }
    const WString address = PageLocation(page);
    if (address.IsEmpty())
        return;
    PrintLine(u"[MC] Preload page at: %ls", address.Text());
    const bool game = IsGameAddress(*state, address);
    // Until the game is shown, pages that carry no game are kept hidden.
    if (!game && !state->gameShown)
        ShowPage(page, false);
    // A repeat of the last address stops here, so the stage, the size and the frame hand-over run
    // once per new address.
    if (address == state->lastPageURL)
        return;
    if (game && state->gameStage != _STAGE_RUNNING) {
        PrintLine(u"[MC] Found game url, %ls", address.Text());
        state->gameStage = _STAGE_FOUND;
        int width = 0;
        int height = 0;
        // The size is taken only when both values read: "...?w=1024&h=768" sets 1024 by 768, while
        // "w=1024" alone keeps the earlier loading size.
        if (ReadGameSize(address, width, height)) {
            state->loadingWidth = width;
            state->loadingHeight = height;
        }
    }
    state->lastPageURL = address;
    // In the frame mode the game leaves the frame for the main window: the frame's loop ends
    // and the game turn takes the page. A frame address stays in the frame, quiet text or not.
    if (state->mcType == _MODE_FRAME_PAGES && !MainWindowShown(*state) && !IsFrameAddress(*state, address) &&
        !state->gameShown && game) {
        // Setting gameShown keeps this hand-over from repeating, and the page is hidden as it
        // leaves the frame.
        state->gamePage = &page;
        HidePage(page);
        state->gameShown = 1;
        EndTurn(*state, _END_FRAME_TURN);
    }
}

void OnPageDocumentComplete(WebWindow& page) {
    LauncherState* state = State();
    if (state == nullptr)
        return;
    // Pages other than the game page load in the background and stay hidden. The listed game
    // page (id -1) counts as the game page too: it is the one page each mode shows.
    if (&page == state->gamePage || &page == FindGamePage(state->pages))
        return;
    const WString address = PageLocation(page);
    PrintLine(u"[MC] Onload called: %ls", address.Text());
    HidePage(page);
}

bool OnPageDestination(WebWindow&, const char16_t* address, bool newWindow) {
    if (IsPageDestination(address))
        return true;
    PrintLine(newWindow ? u"[MC] New window to %ls refused" : u"[MC] Navigation to %ls refused", NonNull(address));
    return false;
}

bool SwitchLocation(LauncherState& state, const char16_t* address, bool restart) {
    const char16_t* target = NonNull(address);
    PrintLine(u"[MC] Switch location to: %ls, restart %d", target, restart ? 1 : 0);
    if (!IsPageDestination(target)) {
        // A refused target changes nothing: there is no navigation and no mode change, and false
        // lets callers keep the turn.
        PrintLine(u"[MC] Switch location to %ls refused: no web address", target);
        return false;
    }
    state.paramTimerStart = 0;
    WebWindow* page = FindGamePage(state.pages);
    // Without a game page there is nothing to navigate, yet true lets the caller end the turn.
    if (page == nullptr)
        return true;
    if (restart) {
        HWND parent = page->window != nullptr ? GetParent(page->window) : nullptr;
        // A page floating over a layered game frame has no parent window: its successor goes
        // into the window it was made for, and the frame takes it again at the end of the turn.
        if (parent == nullptr)
            parent = page->parent;
        FrameWindow* gameFrame = state.frames[_FRAME_GAME];
        // The frame lets go of the window before the window is destroyed, so it does not place a
        // dead handle.
        if (gameFrame != nullptr && page->window != nullptr && gameFrame->attachedWindow == page->window)
            gameFrame->attachedWindow = nullptr;
        RECT place = {page->x, page->y, page->x + page->width, page->y + page->height};
        // The live window's screen rectangle is mapped into the parent's client coordinates, where
        // CreateGamePage places the new page; without a window the stored x, y, width and height
        // are used.
        if (page->window != nullptr) {
            GetWindowRect(page->window, &place);
            if (parent != nullptr)
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
        }
        // The old entry leaves state.pages before the page is destroyed, so no list entry points
        // at a freed page.
        for (_dword i = 0; i < state.pages.Count(); i++) {
            if (state.pages[i].page == page) {
                state.pages.Remove(i);
                break;
            }
        }
        DestroyWebWindow(page);
        state.gamePage = nullptr;
        page = CreateGamePage(state, parent, place.left, place.top, place.right - place.left, place.bottom - place.top);
        if (page == nullptr)
            return true;  // logged by CreateGamePage; the turn still ends as asked
    }
    Navigate(*page, target);
    // Set only when the target is exactly the exit address, so RunKick's navigation to it marks
    // the exit page shown.
    state.exitPageShown = !state.exitURL.IsEmpty() && state.exitURL == target ? 1 : 0;
    // The mode follows the target on every switch, restart or not: a frame address returns to the
    // frame mode with the stage and refreshing cleared, and anything else is the web game mode.
    if (IsFrameAddress(state, target)) {
        state.mcType = _MODE_FRAME_PAGES;
        PrintLine(u"[MC] Switching to frame url %ls", target);
        state.gameStage = _STAGE_NONE;
        state.refreshing = 0;
    } else {
        state.mcType = _MODE_WEB_GAME;
    }
    return true;
}

void Refresh(LauncherState& state) {
    LoaderHost& host = TheLoaderHost();
    // A host stopped on a missing library is prepared again: the player's refresh is the retry.
    if (state.gameWindow == nullptr || !IsWindowVisible(state.gameWindow) || (!host.IsLoaded() && !host.IsStopped())) {
        for (_dword i = 0; i < state.pages.Count(); i++) {
            WebWindow* page = state.pages[i].page;
            if (page != nullptr && page->window != nullptr && IsWindowVisible(page->window)) {
                if (page->document == nullptr || !page->document->Reload())
                    PrintLine(u"[MC] Reload page fail");
                break;
            }
        }
        return;
    }
    // Only one refresh runs at a time: refreshing stays raised here, and the switch to a frame
    // address above is one place that clears it.
    if (state.refreshing != 0)
        return;
    state.refreshing++;
    if (state.mcType == _MODE_LOADER_GAME) {
        PrintLine(u"[MC] Refresh, re-initializing");
        host.Unload();
        PrepareLoader(state);
        if (host.Prepare(state.gameWindow))
            host.Start();
    } else if (state.loggedIn) {
        PrintLine(u"[MC] Send msg to game, %d, %d, %d", int(_WM_GAME_REFRESH), 1, 0);
        host.Forward(_WM_GAME_REFRESH, 1, 0);
    } else {
        WebWindow* page = FindGamePage(state.pages);
        const WString address = page != nullptr ? PageLocation(*page) : WString();
        PrintLine(u"[MC] Refresh %ls", address.Text());
        // Otherwise the game page is rebuilt at its own address, and the main turn ends even if
        // the switch was refused.
        SwitchLocation(state, address, true);
        EndTurn(state, _END_MAIN_TURN);
    }
}

} // namespace Volux
