// The game page and the events of every page the launcher makes: finding the game page among
// the addresses a page passes through, hiding pages that finished loading in the background,
// switching the game page to another address, and the refresh command.
#pragma once

#include "launcher/LauncherState.h"
#include "launcher/PageAddress.h"

namespace Volux {

// The launcher's page-event handlers and the browser options of game pages ('a', 'm', 'c'
// off, 's' from enableScrollBar).
void InstallPageEvents(const LauncherState& state, WebWindow& page);
// A kind-0 game page in parent at the place, with the handlers and options, listed with id -1.
// Null when the window cannot be made.
WebWindow* CreateGamePage(LauncherState& state, HWND parent, int x, int y, int width, int height);

// Page events (installed by InstallPageEvents).
void OnPageNavigateComplete(WebWindow& page);
void OnPageDocumentComplete(WebWindow& page);
// A navigation or new window of a page goes only to a web page address or "about:blank"
// (IsPageDestination); any other is refused with one line.
bool OnPageDestination(WebWindow& page, const char16_t* address, bool newWindow);

// Points the game page (id -1) at the address. With restart the page is made anew at the same
// place first. An address under a frame address turns to the frame mode, any other to the web
// mode. False, with one line and nothing changed, only for an address that is no web page
// address or "about:blank"; without a game page there is nothing to point, and that is true.
bool SwitchLocation(LauncherState& state, const char16_t* address, bool restart);

// Menu command _COMMAND_REFRESH: a running loader game is re-initialised, told to refresh, or
// its page is loaded anew; without one the first visible page reloads. Nothing while a refresh
// is under way.
void Refresh(LauncherState& state);

} // namespace Volux
