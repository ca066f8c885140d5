// The process's one loader host and what a loader turn gives it: where the library comes from
// and the game's parameters. Used by the game turn and by a refresh that re-initialises the game.
#pragma once

#include "launcher/GameParameters.h"
#include "launcher/LauncherState.h"

namespace Volux {

class LoaderHost;

// The process's one loader host.
LoaderHost& TheLoaderHost();

// The game's parameters, report address and mirrors given to the loader host.
void GiveGameInputs(const GameInputs& inputs);

// The install folder with room for the megabytes (the current folder when the scripts keep
// data there), made the current folder.
WString ResolveInstallFolder(const LauncherState& state, int megabytes);

// The host unloaded, then told the install folder, the library address ("local:\" +
// loaderFile, or a remote library named by the "liburl" and "libmd5" parameters when there is
// no local one) and the game parameters.
void PrepareLoader(LauncherState& state);

} // namespace Volux
