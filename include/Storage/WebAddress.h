// The parts of a web address, read by libcurl's URL parser: the one place where the system
// takes an address apart ("scheme://[user[:password]@]host[:port][/path][?query][#fragment]").
#pragma once

#include "Common/Base.h"
#include "Common/WString.h"

namespace Volux {

struct WebAddress {
    WString scheme;  // lower case
    WString host;    // lower case; an IPv6 host without its brackets
    int port = 0;    // as written; 0 when the address names none
};

// False, with empty parts, for text that is no absolute address (no scheme, no host, bad
// characters, a port out of range).
bool ParseWebAddress(const char16_t* text, WebAddress& parts);

// The address with the host of a mirror ("host", "host:port", "[v6]" or "[v6]:port"); the
// address's own port stays unless the mirror names one. False when either is unreadable.
bool WithOtherHost(const char16_t* address, const char16_t* mirror, WString& result);

} // namespace Volux
