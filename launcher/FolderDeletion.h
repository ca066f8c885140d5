// Removing the folder the launcher runs in. The program cannot remove the folder it stands in,
// and files of a program that just exited may stay locked for a moment, so the deletion
// leaves the folder first and tries again for a while.
#pragma once

#include "Common/Base.h"
#include "launcher/RetryFor.h"

namespace Volux {

constexpr _dword _FOLDER_DELETION_MS = 10000;

// Remembers the current folder, moves to the system's temporary folder (made if needed), logs
// "[MC] Deleting folder: <folder>" and tries to remove the remembered folder's tree until it is
// gone or timeoutMs have passed, calling betweenTries (may be null) between tries. True when
// the folder is gone.
bool DeleteCurrentFolder(_dword timeoutMs, BetweenTries betweenTries, void* user);

} // namespace Volux
