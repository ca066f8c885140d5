#include "launcher/MessageLoop.h"

#include "Common/Log.h"
#include "launcher/ReportChannel.h"
#include "ui/ProcessClock.h"
#include "ui/WebWindow.h"

namespace Volux {

namespace {

DWORD IdleSleep(HWND window, bool fast) {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (window != nullptr && GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMINIMIZED)
        return 200;
    if (GetForegroundWindow() != window)
        return 20;
    return fast ? 10 : 0;
}

} // namespace

void LogFirstPaint() {
    static bool sLogged = false;
    if (!sLogged) {
        sLogged = true;
        PrintLine(u"[MC] First paint %u ms after start", ProcessAgeMs());
    }
}

void LogGameWindowShown() {
    static bool sLogged = false;
    if (!sLogged) {
        sLogged = true;
        const unsigned age = ProcessAgeMs();
        LogFirstPaint();
        PrintLine(u"[MC] Game window shown %u ms after start", age);
    }
}

void DispatchOnePending(void*) {
    MSG message;
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return;
    if (message.message == WM_QUIT) {
        PostQuitMessage(int(message.wParam));
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

bool RunMessageLoop(HWND window, IdleHandler idle, void* user, bool fast) {
    bool result = true;
    DWORD previous = GetTickCount();
    MSG message = {};
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                break;
            // The page's browser sees its keys first (tab, accelerators); the message is
            // dispatched as usual either way.
            if (message.message == WM_KEYDOWN)
                ForwardPageKey(message);
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        // The frames' messages advance the scripts' reports too, but in the main-window modes
        // the frames may see none for a whole turn: the reports must not wait for them.
        PumpReports();
        DWORD now = GetTickCount();
        if (idle != nullptr) {
            // Unsigned difference: correct across the tick counter's wrap.
            result = idle(_dword(now - previous), user);
            if (!result)
                break;
        }
        previous = now;
        SleepEx(IdleSleep(window, fast), TRUE);
    }
    return result;
}

} // namespace Volux
