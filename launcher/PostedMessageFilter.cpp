/*
 * Installs a hook on the calling thread that sees each message as GetMessage or PeekMessage
 * returns it, which is only ever a posted one, and blanks those that IsPointerMessage flags.
 * InstallPostedMessageFilter and RemovePostedMessageFilter share the one hook handle in sHook.
 */
#include "launcher/PostedMessageFilter.h"

#include "Common/Log.h"

namespace Volux {

namespace {

HHOOK sHook = nullptr;

LRESULT CALLBACK FilterPosted(int code, WPARAM wparam, LPARAM lparam) {
    // Only messages taken off the queue: a peek that leaves the message there sees it again.
    if (code == HC_ACTION && wparam == PM_REMOVE) {
        auto* message = reinterpret_cast<MSG*>(lparam);
        if (message != nullptr && IsPointerMessage(message->message)) {
            PrintLine(u"[MC] Posted message %u refused", unsigned(message->message));
            // The message still passes down the chain and on to dispatch as WM_NULL with zero
            // parameters, and no window acts on that.
            message->message = WM_NULL;
            message->wParam = 0;
            message->lParam = 0;
        }
    }
    return CallNextHookEx(sHook, code, wparam, lparam);
}

} // namespace

bool InstallPostedMessageFilter() {
    if (sHook != nullptr)
        return true;
    sHook = SetWindowsHookExW(WH_GETMESSAGE, &FilterPosted, nullptr, GetCurrentThreadId());
    if (sHook == nullptr) {
        PrintBoth(u"[MC] Posted message filter could not be installed, error %d", int(GetLastError()));
        return false;
    }
    return true;
}

void RemovePostedMessageFilter() {
    if (sHook != nullptr) {
        UnhookWindowsHookEx(sHook);
        sHook = nullptr;
    }
}

} // namespace Volux
