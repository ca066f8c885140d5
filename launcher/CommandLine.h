// The program's own command line and the address that arrives on it when the shell starts the
// program for a link of its URL protocol. The registered command puts the link after a marker
// of its own, so start-up can cut it off before the scripts look for switches: nothing a web
// page writes into a link ever reads as "/uninstall", "/copy" or "/delete".
#pragma once

#include "Common/WString.h"

namespace Volux {

// The word the registered protocol command puts before the link.
constexpr const char16_t* _LINK_MARKER = u"--link";
// A longer link is refused: no address the game hands out comes near it.
constexpr int _MAX_LINK_CHARS = 1000;

struct StartCommand {
    WString switches;   // what the scripts see as the command line
    WString link;       // the protocol link as data; empty when none (or refused)
    bool fromLink = false;    // the command came through the protocol
    bool linkRefused = false; // a link came but was too long, cut, or held control characters
};

// Splits a command line. When the first word after the program is the marker, the command
// came through the protocol: the switches are the program word alone and the rest, with one
// pair of enclosing quotes taken off, is the link. cut says the line was shortened on the way
// in, which may have shortened the link, so a link is refused then.
StartCommand SplitStartCommand(const char16_t* commandLine, bool cut);

// The arguments of the registered protocol command after the quoted program path: the marker
// and the link in quotes, as the shell fills in "%1".
const char16_t* ProtocolCommandArguments();

} // namespace Volux
