// The main loop over the launcher's modes.
#pragma once

#include "launcher/LauncherState.h"
#include "launcher/MessageLoop.h"

namespace Volux {

// Runs turns until quitState is non-zero; each turn starts from the same state.
void RunMainLoop(LauncherState& state);

} // namespace Volux
