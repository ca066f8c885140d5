// The loader game's turns: the loader turn gathers where the library comes from and what the
// game is given; the game turn puts the loader host window into the main window and runs the
// main window's messages with the loader tick as the idle handler.
#pragma once

#include "launcher/LauncherState.h"
#include "launcher/LoaderTurn.h"

namespace Volux {

// The loader host window's hooks (creation prepares the loader, messages go to the plug-in,
// exit shuts the host down); installed at start-up beside the frame hooks.
void InstallLoaderWindowHooks();
void RemoveLoaderWindowHooks();

// Loader turn: the main window shown, then the loader prepared (PrepareLoader).
void RunLoaderTurn(LauncherState& state);
// Game turn: the main window with the loader host window inside its margins, until the
// window's messages end.
void RunGameTurn(LauncherState& state);
// End of a turn: the host window goes and the plug-in is unloaded.
void EndGameTurn(LauncherState& state);

} // namespace Volux
