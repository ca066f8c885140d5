/*
 * Looks a message up in the private message list to say whether it carries pointers, and from that
 * decides whether a script's sendMsg may send it.
 */
#include "launcher/LauncherMessages.h"

namespace Volux {

bool IsPointerMessage(UINT message) {
    for (const PrivateMessage& entry : _PRIVATE_MESSAGES) {
        if (entry.message == message)
            return entry.carriesPointer;
    }
    return false;
}

bool IsScriptSendable(UINT message) {
    if (message == WM_CLOSE || message == WM_COMMAND || message == WM_SYSCOMMAND)
        return true;
    return message >= WM_USER && message < 0xC000 && !IsPointerMessage(message);
}

} // namespace Volux
