// Shared by the web window and browser host tests: a parent window that records the notices
// pages send it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Support/FakePageDocument.h"
#include "ui/WebWindow.h"
#include "ui/WindowKit.h"

namespace VoluxTest {

struct Notice {
    UINT message;
    std::u16string text;  // wparam read as engine text, for the page-title and page-log notices
    WPARAM wparam;
    LPARAM lparam;
};

inline std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
}

inline LRESULT CALLBACK RecordingProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if ((message >= Volux::_WM_PAGE_NEW_MESSAGE && message <= Volux::_WM_PAGE_RESTORED) || message == WM_CLOSE) {
        Notice notice{message, std::u16string(), wparam, lparam};
        if ((message == Volux::_WM_PAGE_TITLE || message == Volux::_WM_PAGE_LOG) && wparam != 0)
            notice.text = reinterpret_cast<const char16_t*>(wparam);
        Notices().push_back(notice);
        return 0;  // WM_CLOSE too: the parent stays
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A visible top-level window at (x, y) that records what reaches it.
inline HWND CreateRecordingParent(int x, int y, int width, int height) {
    Volux::RegisterWindowClass(L"VoluxWebTestParent", RecordingProcedure);
    Notices().clear();
    return CreateWindowExW(0, L"VoluxWebTestParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                           height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

inline int CountNotices(UINT message) {
    int count = 0;
    for (const Notice& notice : Notices())
        count += notice.message == message ? 1 : 0;
    return count;
}

// A document whose page has loaded.
inline FakePageDocument ReadyDocument() {
    FakePageDocument document;
    document.ready = true;
    return document;
}

// WS_VISIBLE of the window itself, whatever its parent's state.
inline bool IsShown(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; }

} // namespace VoluxTest
