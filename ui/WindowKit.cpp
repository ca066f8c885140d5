/*
 * Registers the module's window classes and tells whether the message being handled was sent from
 * another thread or process.
 */
#include "ui/WindowKit.h"

#include "Common/Log.h"
#include "Platform/WideText_win32.h"

namespace Volux {

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    if (RegisterClassExW(&windowClass) != 0)
        return true;
    const DWORD error = GetLastError();
    // A class already registered counts as success, so calling this again for the same name is
    // harmless.
    if (error == ERROR_CLASS_ALREADY_EXISTS)
        return true;
    PrintLine(u"[MC] Window class %ls not registered, error %d", EnginePtr(name), int(error));
    return false;
}

// InSendMessageEx reports no send flags both when nothing was sent and when the message came from
// this same thread.
bool SentFromThisThread() { return (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) == 0; }

} // namespace Volux
