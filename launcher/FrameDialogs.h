// Frames shown as dialogs: where they go on screen, and what the boss-key frame shows when it
// opens.
#pragma once

#include <windows.h>

#include "launcher/LauncherState.h"

namespace Volux {

// Puts the frame on top at (x, y), or centred over the window `over` (over the screen when
// null) for (0, 0), with extra SetWindowPos flags beside SWP_NOSIZE; then shows it, paints it
// and gives it the input.
void PlaceFrameDialog(FrameWindow& frame, HWND over, int x, int y, UINT flags);

// The boss-key frame's boxes take the stored switch and key; Ctrl alone while none is stored.
void PresetBossKeyFrame(const LauncherState& state, FrameWindow& frame);

} // namespace Volux
