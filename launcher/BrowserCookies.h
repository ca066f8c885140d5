// The cookies the system's web stack holds for an address, HTTP-only ones included: the
// session of a player signed in through the game page goes with the launcher's own requests.
#pragma once

#include "Common/WString.h"

namespace Volux {

// "name=value; name2=value2" for the address; empty when there are none or the store cannot
// be read. Logs the host and how many cookies were found, never their values.
WString ReadBrowserCookies(const char16_t* address);

} // namespace Volux
