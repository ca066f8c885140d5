/*
 * Sets quitState as the reason requires, then posts WM_QUIT: _END_MAIN_TURN and _END_QUIT end the
 * main window's loop, and the other three end the game frame's loop.
 */
#include "launcher/TurnEnd.h"

namespace Volux {

void EndTurn(LauncherState& state, TurnEnd reason) {
    bool frameLoop = true;
    switch (reason) {
    case _END_MAIN_TURN:
        frameLoop = false;
        break;
    case _END_QUIT:
        state.quitState = _QUIT_NORMAL;
        frameLoop = false;
        break;
    case _END_FRAME_TURN:
        break;
    case _END_FRAME_QUIT:
        if (state.quitState == _QUIT_NONE)
            state.quitState = _QUIT_NORMAL;
        break;
    case _END_FRAME_CLOSED:
        state.quitState = _QUIT_FRAME_CLOSED;
        break;
    }
    const FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    // With no game frame the window is null, so WM_QUIT goes to the calling thread's own queue.
    HWND loop = frameLoop ? (gameFrame != nullptr ? gameFrame->window : nullptr) : state.mainWindowRecord.window;
    PostMessageW(loop, WM_QUIT, 0, 0);
}

} // namespace Volux
