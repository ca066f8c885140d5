// What every window kind of the launcher shares: its class registration, the check that a
// message carrying a pointer was sent from this thread, and the conversion between the one
// rectangle type and the system's.
#pragma once

#include <windows.h>

#include "ui/Rect.h"

namespace Volux {

// Registers a window class with the launcher's common look: redrawn on resize, double clicks,
// the default icon and the arrow cursor. True once the class exists, also when it was
// registered before; a failure is logged once per call.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure);

// True when the message being handled was sent from this thread (or posted, or not a message
// at all). A pointer in a message is only good in the sender's thread: a message with one from
// another thread or process is not read.
bool SentFromThisThread();

inline RECT ToSystemRect(const Rect& rect) { return RECT{rect.left, rect.top, rect.right, rect.bottom}; }
inline Rect FromSystemRect(const RECT& rect) { return Rect{rect.left, rect.top, rect.right, rect.bottom}; }

} // namespace Volux
