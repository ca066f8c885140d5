// The leak check every window kind's tests share: a window's whole life, run again and again,
// must give back every GDI object it made.
#pragma once

#include <windows.h>

namespace VoluxTest {

// GDI objects left behind by five lives of a window; the first life, run before counting,
// loads what the system keeps for the process (stock objects, caches, class icons). -1 where
// the system does not count GDI objects.
template <class Life>
long GdiObjectsLeftBy(Life life) {
    life();
    const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (before == 0)
        return -1;
    for (int i = 0; i < 5; i++)
        life();
    return long(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) - long(before);
}

} // namespace VoluxTest
