#include "launcher/MainLoop.h"

#include "Common/Log.h"
#include "launcher/Frames.h"
#include "launcher/GameTurn.h"
#include "launcher/PageTurns.h"
#include "launcher/ServerInfoTurn.h"
#include "launcher/SelfUpgrade.h"
#include "ui/MainWindow.h"

namespace Volux {

namespace {

// The mode's turn: frames show the game frame; the web and loader turns the main window. The
// game turn follows every one: a page that handed over the game's parameters starts it.
void RunTurn(LauncherState& state) {
    switch (state.mcType) {
    case _MODE_FRAME_PAGES:
        RunFrameTurn(state);
        break;
    case _MODE_LOADER_GAME:
        RunLoaderTurn(state);
        break;
    default:
        RunWebTurn(state);
        break;
    }
    RunGameTurn(state);
}

// Whatever a turn made is gone before the next one starts.
void ClearTurn(LauncherState& state) {
    DropSetupDownload(state);
    if (state.gameWindow != nullptr)
        state.paramTimerStart = 0;
    EndGameTurn(state);
    EndPluginDownload(state);
    state.gameStage = _STAGE_NONE;
    state.gameShown = 0;
    state.loggedIn = 0;
    state.lastPageURL = u"";
    EndPageTurn(state);
    HideAllFrames(state);
    if (state.mcType == _MODE_FRAME_PAGES && state.mainWindowRecord.window != nullptr)
        ShowWindow(state.mainWindowRecord.window, SW_HIDE);
}

} // namespace

void RunMainLoop(LauncherState& state) {
    while (state.quitState == _QUIT_NONE) {
        // Without the game frame no turn could ever end.
        const FrameWindow* gameFrame = state.frames[_FRAME_GAME];
        if (gameFrame == nullptr || gameFrame->window == nullptr) {
            PrintBoth(u"[MC] No game frame, main loop ends");
            break;
        }
        RunTurn(state);
        ClearTurn(state);
    }
    PrintLine(u"[MC] Main loop ends, quit state %d", state.quitState);
}

} // namespace Volux
