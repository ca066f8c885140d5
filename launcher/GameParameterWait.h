// The wait for the game's parameters: while a page has reached the game's address, the main
// window's loop reads the game page's form named "param" until it names the loader library,
// then hands the page to the game turn; a page that never does is reloaded (or, a frame page,
// given up) after appTimeout.
#pragma once

#include "launcher/LauncherState.h"

namespace Volux {

// One look at the game page; `now` is the millisecond clock.
void WaitForGameParameters(LauncherState& state, _dword now);

// The idle handler of the main window's loop in the web and frame turns: the wait above.
bool GameParameterIdle(_dword elapsed, void* user);

} // namespace Volux
