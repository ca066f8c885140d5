/*
 * Places, shows and focuses frames used as dialogs, and fills the boss-key frame's controls from
 * the launcher state before it opens.
 */
#include "launcher/FrameDialogs.h"

namespace Volux {

void PlaceFrameDialog(FrameWindow& frame, HWND over, int x, int y, UINT flags) {
    if (frame.window == nullptr)
        return;
    // (0, 0) means "centre", so a frame cannot be put exactly at the screen's top-left corner.
    if (x == 0 && y == 0) {
        RECT frameRect;
        GetWindowRect(frame.window, &frameRect);
        RECT overRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (over != nullptr)
            GetWindowRect(over, &overRect);
        // For example, a 1920-wide area at left 0 and a 400-wide frame give x = (1920 - 400) / 2 =
        // 760.
        x = overRect.left + (overRect.right - overRect.left - (frameRect.right - frameRect.left)) / 2;
        y = overRect.top + (overRect.bottom - overRect.top - (frameRect.bottom - frameRect.top)) / 2;
    }
    SetWindowPos(frame.window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | flags);
    frame.Show();
    UpdateWindow(frame.window);
    SetFocus(frame.window);
}

void PresetBossKeyFrame(const LauncherState& state, FrameWindow& frame) {
    frame.SetCheck(state.bossKeyEnabled != 0);
    frame.SetHotkey(state.bossHotkey != 0 ? state.bossHotkey : _DEFAULT_BOSS_HOTKEY);
}

} // namespace Volux
