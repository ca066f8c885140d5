// The server information in the game turn: the signed request sent in the background with the
// browser's cookies, checked by the loader idle handler, and the record applied to the title
// bar, the chat popup and the server-list frame.
#pragma once

#include "launcher/LauncherState.h"

namespace Volux {

// The scripts gave setInfoServer a usable address template.
bool HasInfoServer(const LauncherState& state);

// Abandons a download under way and starts the request for the game page's address.
void StartServerInfoFetch(LauncherState& state);

// One check of the pending download; a complete record is read and applied.
void CheckSetupDownload(LauncherState& state, _dword now);

// The pending download stopped and forgotten (end of a turn, shutdown).
void DropSetupDownload(LauncherState& state);

// Reads a record over the state's server list and applies it; false (state untouched) for a
// record that is refused or bad.
bool TakeServerInfo(LauncherState& state, const void* data, size_t size);

} // namespace Volux
