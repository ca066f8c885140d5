// How a turn of the main loop ends: a quit message for the loop the turn runs in, and
// quitState saying whether another turn follows. Every turn that ends early ends here.
#pragma once

#include "launcher/LauncherState.h"

namespace Volux {

enum TurnEnd {
    // The main window's loop ends; quitState as it stands decides about the next turn (a new
    // address for the game page, or an exit question already answered).
    _END_MAIN_TURN = 0,
    // The launcher quits from the main window: quitState _QUIT_NORMAL.
    _END_QUIT = 1,
    // The game frame's loop ends; quitState as it stands (the game left the frame, or an exit
    // question already answered).
    _END_FRAME_TURN = 2,
    // The launcher quits from the game frame: quitState _QUIT_NORMAL unless it is set already.
    _END_FRAME_QUIT = 3,
    // A plug-in or progress frame closed: quitState _QUIT_FRAME_CLOSED, the game frame's loop ends.
    _END_FRAME_CLOSED = 4,
};

// Posts WM_QUIT for the loop of the main window or of the game frame (the thread's loop when
// that window is missing) and sets quitState as the reason says.
void EndTurn(LauncherState& state, TurnEnd reason);

} // namespace Volux
