// What the launcher does with the main window's messages: sizing the pages and the game
// window, closing, the mouse, the boss key and tray icon, and the private messages of pages,
// popups and frames.
#pragma once

#include "launcher/LauncherMessages.h"
#include "launcher/LauncherState.h"

namespace Volux {

// The main window's message handler; true when the message was consumed.
bool HandleMainMessage(LauncherState& state, UINT message, WPARAM wparam, LPARAM lparam);

// 1124 from frame slot: switches to the server picked in the slot's drop-down list.
void ChooseServer(LauncherState& state, int slot);
// 1126 from frame slot: stores and registers the boss key the slot's boxes show, or refuses a
// key without Ctrl, Alt or Shift.
void AcceptBossKey(LauncherState& state, int slot);
// Log off: the server's log-out address, else the script's; the game page goes there.
void LogOff(LauncherState& state);

// A hotkey-control code has Ctrl, Alt or Shift.
bool HotkeyHasModifier(int hotkey);

} // namespace Volux
