// The pages' share of the main loop: the web turn and the frame turn, what the end of a turn
// takes back, the pages the scripts asked for at start-up, and releasing every page at the end.
#pragma once

#include "launcher/LauncherState.h"

namespace Volux {

class FrameWindow;

// Web mode: the main window with the game page (id -1, made on first use and sent to the game
// address), shown and sized, until its loop ends.
void RunWebTurn(LauncherState& state);
// Frame mode: the game frame with its page until the game leaves it (or a refresh runs), then
// the main window's loop while the game page is away or hidden.
void RunFrameTurn(LauncherState& state);
// Puts a page back into the game frame: a child of a frame with a region, else a top-level
// tool window kept over the frame as its attached window.
void AttachToGameFrame(WebWindow& page, FrameWindow& frame);
// End of a turn: the popups go, the frame mode's game page returns to the frame, the custom
// entries _COMMAND_CHAT to _COMMAND_USER get their turn-start texts back.
void EndPageTurn(LauncherState& state);
// The list id of a page on a frame outside the frame mode: no menu command shows it, and it is
// never the game page.
constexpr int _PAGE_ID_ON_FRAME = -2;
// Start-up: the pages addWebWindow recorded become web windows on their frames. In the frame
// mode they are listed with id -1 and the game page opens firstPageURL; in the other modes
// they are listed with _PAGE_ID_ON_FRAME and each opens its own address.
void OpenRequestedPages(LauncherState& state);
// Shutdown: gamePage, every listed page and both popups are destroyed.
void ReleasePages(LauncherState& state);

} // namespace Volux
