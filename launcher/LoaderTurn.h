// The process's one loader host and what a loader turn gives it: where the library comes from
// and the game's parameters. Used by the game turn and by a refresh that re-initialises the game.
#pragma once

#include "launcher/LauncherState.h"

namespace Volux {

class LoaderHost;

// The process's one loader host.
LoaderHost& TheLoaderHost();

// Splits a startLoader text into a game parameter: "key=value" at its first "="; a text
// without "=" is kept whole as the name.
void SplitGameParameter(const WString& text, WString& name, WString& value);

// The host unloaded, then told the install folder, the library address ("local:\" +
// loaderFile, or a remote library named by the "liburl" and "libmd5" parameters when there is
// no local one) and the game parameters.
void PrepareLoader(LauncherState& state);

} // namespace Volux
