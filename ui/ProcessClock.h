// Milliseconds since the calling process was created, for start-up and first-paint measurements.
#pragma once

#include <windows.h>

namespace Volux {

inline unsigned ProcessAgeMs() {
    // The precise clock where the system has one (Windows 8 on): the plain one moves in steps
    // of up to 16 ms, as coarse as the steps being measured.
    using PreciseClock = VOID(WINAPI*)(LPFILETIME);
    static const PreciseClock sPrecise = reinterpret_cast<PreciseClock>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME creation, exitTime, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernel, &user))
        return 0;
    if (sPrecise != nullptr)
        sPrecise(&now);
    else
        GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER a, b;
    a.LowPart = creation.dwLowDateTime;
    a.HighPart = creation.dwHighDateTime;
    b.LowPart = now.dwLowDateTime;
    b.HighPart = now.dwHighDateTime;
    return b.QuadPart > a.QuadPart ? unsigned((b.QuadPart - a.QuadPart) / 10000u) : 0u;
}

} // namespace Volux
