/*
 * Runs the game turn. It shows the main window, moves the found game page into it, creates or
 * reuses the window that hosts the loader plug-in, and then runs the message loop with the loader
 * tick as its idle work. The shared LoaderHost is prepared and started once its window exists,
 * driven on each idle pass, and shut down and unloaded when the turn ends. Each idle pass also
 * polls downloads, blinks a marked title-bar button and continues the parameter wait.
 */
#include "launcher/GameTurn.h"

#include "Common/Log.h"
#include "launcher/GameParameterWait.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/MessageLoop.h"
#include "launcher/PageCommands.h"
#include "launcher/SelfUpgrade.h"
#include "launcher/ServerInfoTurn.h"
#include "loader/LoaderHost.h"
#include "ui/FrameWindow.h"
#include "ui/LoadingWindow.h"
#include "ui/MainWindow.h"
#include "ui/ProcessClock.h"

namespace Volux {

namespace {

bool OnLoaderWindowCreate(HWND window) {
    LoaderHost& host = TheLoaderHost();
    // Start is called only after Prepare succeeds on the new window.
    if (host.Prepare(window))
        host.Start();
    return true;
}

bool OnLoaderWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == _WM_INVOKE) {
        if (LauncherState* state = LauncherState::Instance()) {
            CommandSender sender = SenderOfCommand(*state, window);
            // The host window's commands come from the plug-in (or the host itself), also while
            // it is being made and not yet recorded as the game window.
            sender.kind = _SENDER_PLUGIN;
            RunCommandWord(*state, sender, reinterpret_cast<const char16_t*>(wparam),
                           reinterpret_cast<CommandArguments*>(lparam));
        }
        return true;
    }
    // Any other message is forwarded to the loader host, and a nonzero result reports it as
    // handled.
    return TheLoaderHost().ForwardReceived(message, wparam, lparam) != 0;
}

// The loader tick: starts the library once its download is ready, then drives it.
bool LoaderIdle(_dword, void*) {
    LoaderHost& host = TheLoaderHost();
    // A finished download starts the library only while the host is neither loaded nor stopped;
    // Tick runs on every pass either way.
    if (!host.IsLoaded() && !host.IsStopped() && host.PollDownload())
        host.Start();
    host.Tick();
    if (host.IsRendering())
        LogGameWindowShown();
    if (LauncherState* state = LauncherState::Instance())
        PollPluginDownload(*state);
    // A title-bar button marked by a page's new-message notice alternates its look.
    if (LauncherState* state = LauncherState::Instance()) {
        const DWORD now = GetTickCount();
        MainWindow& main = state->mainWindowRecord;
        if (main.window != nullptr && main.blinkingButton != 0)
            main.Blink(main.blinkingButton, now);
        CheckSetupDownload(*state, now);
        WaitForGameParameters(*state, now);
    }
    return true;
}

} // namespace

void ShutDownLoaderHost() { TheLoaderHost().Shutdown(); }

void RunLoaderTurn(LauncherState& state) {
    // Without a main window the loader turn cannot run, so the launcher is marked to quit
    // normally.
    if (!EnsureMainWindow(state)) {
        state.quitState = _QUIT_NORMAL;
        return;
    }
    ShowWindow(state.mainWindowRecord.window, SW_SHOW);
    PrepareLoader(state);
}

void RunGameTurn(LauncherState& state) {
    PrintLine(u"[MC] Show game window, game stage %d, mc type %d", state.gameStage, state.mcType);
    // The turn goes on only when the parameters were found (stage running) or in the loader-game
    // mode.
    if (state.gameStage != _STAGE_RUNNING && state.mcType != _MODE_LOADER_GAME)
        return;
    if (!EnsureMainWindow(state)) {
        PrintLine(u"[MC] Create main window fail");
        return;
    }
    // Clearing frameShown also stops the frame message hook from hiding the main window, since
    // that rule needs frameShown set.
    state.gameShown = 0;
    state.frameShown = 0;
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    if (gameFrame != nullptr)
        gameFrame->Hide();
    HWND main = state.mainWindowRecord.window;
    // A loading size that was already chosen overrides the maximise-at-start flag.
    const bool maximise = (state.windowFlags & LauncherState::_FLAG_MAXIMISE_AT_START) != 0 && !state.loadingSized;
    ShowWindow(main, maximise ? SW_SHOWMAXIMIZED : SW_SHOW);
    UpdateWindow(main);
    if (WebWindow* page = state.gamePage) {
        // The game page found in the frame moves into the main window's client area.
        if (page->window != nullptr) {
            RECT client;
            GetClientRect(main, &client);
            // The frame lets go of the page first, so AskExit no longer treats the game frame as
            // standing for that window.
            if (gameFrame != nullptr && gameFrame->attachedWindow == page->window)
                gameFrame->attachedWindow = nullptr;
            // As a plain child with no extended styles, the page sits borderless and fills the
            // client area from (0, 0).
            SetWindowLongPtrW(page->window, GWL_STYLE, WS_CHILD | WS_VISIBLE);
            SetWindowLongPtrW(page->window, GWL_EXSTYLE, 0);
            SetParent(page->window, main);
            MoveWindow(page->window, 0, 0, client.right, client.bottom, TRUE);
        }
        ShowPage(*page, true);
    }
    LogFirstPaint();
    PrintLine(u"[MC] Main window up %u ms after start", ProcessAgeMs());

    LoaderHost& host = TheLoaderHost();
    // An existing game window is reused and the host prepared on it. Otherwise a loading window is
    // created, and its create hook prepares and starts the host.
    if (state.gameWindow != nullptr) {
        if (host.Prepare(state.gameWindow))
            host.Start();
    } else {
        RECT client;
        GetClientRect(main, &client);
        const int* m = state.gameMargins;
        HWND created = nullptr;
        LoadingWindowEvents events;
        events.onCreate = &OnLoaderWindowCreate;
        events.onMessage = &OnLoaderWindowMessage;
        // The margins are left, top, right and bottom. For example, an 800×600 client with margins
        // 10, 20, 10, 0 gives a 780×580 window at (10, 20).
        CreateLoadingWindow(main, m[0], m[1], client.right - m[0] - m[2], client.bottom - m[1] - m[3], u"", events,
                            created);
        state.gameWindow = created;
    }
    if (state.gameWindow != nullptr) {
        ShowWindow(state.gameWindow, SW_SHOW);
        SetFocus(state.gameWindow);
    }
    SetForegroundWindow(main);
    // Without a server-information address the turn fetches the plug-in setup program instead.
    if (HasInfoServer(state))
        StartServerInfoFetch(state);
    else
        StartPluginDownload(state);
    state.refreshing = 0;
    // The game turn's loop alone runs without the fast setting: the plug-in sets the pace.
    RunMessageLoop(main, &LoaderIdle, nullptr, false);
}

void EndGameTurn(LauncherState& state) {
    if (state.gameWindow != nullptr) {
        // The host shuts down while its window still exists, and only then is the window
        // destroyed. Unload runs in every case, even when there is no game window.
        TheLoaderHost().Shutdown();
        DestroyWindow(state.gameWindow);
        state.gameWindow = nullptr;
    }
    TheLoaderHost().Unload();
}

} // namespace Volux
