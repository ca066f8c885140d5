// The loader game's turns: the loader turn gathers where the library comes from and what the
// game is given; the game turn puts the loader host window into the main window and runs the
// main window's messages with the loader tick as the idle handler.
#pragma once

#include "launcher/LauncherState.h"
#include "launcher/LoaderTurn.h"

namespace Volux {

// At shutdown: the plug-in is unloaded and the loader host lets everything go.
void ShutDownLoaderHost();

// Loader turn: the main window shown, then the loader prepared (PrepareLoader).
void RunLoaderTurn(LauncherState& state);
// Game turn: the main window with the loader host window inside its margins, until the
// window's messages end.
void RunGameTurn(LauncherState& state);
// End of a turn: the host window goes and the plug-in is unloaded.
void EndGameTurn(LauncherState& state);

} // namespace Volux
