// Trying a file step again for a while: a program that just ended, or a virus scanner, may
// hold a file for a moment, so a step that fails now often succeeds a little later.
#pragma once

#include "Common/Base.h"
#include "Common/LocalTime.h"
#include "Platform/Thread.h"

namespace Volux {

// A short rest between tries, so a locked file does not cost a whole core while it is waited for.
constexpr _dword _RETRY_PAUSE_MS = 20;

// Called between two tries; the launcher dispatches one pending window message there.
using BetweenTries = void (*)(void* user);

// Calls attempt (a callable answering bool) until it answers true or timeoutMs have passed
// since the first try; the first try is always made. After each failed try with time left it
// calls betweenTries (may be null), then rests _RETRY_PAUSE_MS. True when a try succeeded.
template <typename Attempt>
bool RetryFor(_dword timeoutMs, Attempt attempt, BetweenTries betweenTries, void* user) {
    const _dword began = TickMilliseconds();
    for (;;) {
        if (attempt())
            return true;
        // Unsigned difference: correct across the tick counter's wrap.
        if (_dword(TickMilliseconds() - began) >= timeoutMs)
            return false;
        if (betweenTries != nullptr)
            betweenTries(user);
        SleepAlertable(_RETRY_PAUSE_MS);
    }
}

} // namespace Volux
