/*
 * Handles the non-client side and the private notices of the popup kinds of web window.
 * HandlePopupMessage is offered each message first: it returns true when it has fully handled the
 * message, with the reply in `result`, and false when the caller should go on processing it.
 * PaintPopupCaption draws the caption strips, images, close button and title straight onto the
 * window frame. It also records `closeRect`, which the hover and click handling later test the
 * cursor against. Title and log notices carry a text pointer, so they are read only when sent from
 * this thread.
 */
#include "ui/WebWindowPopup.h"

#include "ui/GdiplusApi.h"

#include <stdint.h>

#include "Common/Log.h"
#include "Platform/WideText_win32.h"
#include "ui/GdiHolders.h"
#include "ui/PopupGeometry.h"
#include "ui/WebWindow.h"
#include "ui/WindowKit.h"
#include "Platform/File.h"

namespace Volux {

namespace {

// Longest title or log text taken from a page's notice.
constexpr int _MAX_NOTICE_TEXT = 1024;

// Turns 0xRRGGBB into the COLORREF byte order, e.g. 0x112233 gives red 0x11, green 0x22, blue
// 0x33.
COLORREF ToColorRef(int rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The notice's text: wparam points at engine text or is null; cut to the ceiling.
WString NoticeText(WPARAM wparam) {
    const char16_t* text = reinterpret_cast<const char16_t*>(wparam);
    if (text == nullptr)
        return WString();
    int length = 0;
    // Stops at the terminator or after _MAX_NOTICE_TEXT characters, whichever comes first.
    while (length < _MAX_NOTICE_TEXT && text[length] != 0)
        length++;
    return WString(text, length);
}

// Yields 0 and no caption when the title bar cannot be queried. A caption counts as present only
// when its rectangle has height.
int TitleBarHeight(HWND hwnd, bool* hasCaption) {
    TITLEBARINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetTitleBarInfo(hwnd, &info)) {
        if (hasCaption != nullptr)
            *hasCaption = false;
        return 0;
    }
    if (hasCaption != nullptr)
        *hasCaption = info.rcTitleBar.top != info.rcTitleBar.bottom;
    return info.rcTitleBar.bottom - info.rcTitleBar.top;
}

// The cursor in window coordinates (the frame's top-left corner is 0, 0).
POINT WindowPoint(HWND hwnd, POINT screen) {
    RECT window = {};
    GetWindowRect(hwnd, &window);
    // Screen point minus the window's corner: with the window at (100, 50), a cursor at (130, 60)
    // gives (30, 10).
    return POINT{screen.x - window.left, screen.y - window.top};
}

POINT MessagePoint(LPARAM lparam) {
    // The casts through short keep coordinates left of or above the primary monitor negative:
    // 0xFFF6 becomes -10.
    return POINT{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
}

void UpdateHover(WebWindow& page, HWND hwnd, POINT screen) {
    POINT at = WindowPoint(hwnd, screen);
    bool hover = StrictlyContains(page.closeRect, at.x, at.y);
    // Repaints only when the hover state flips, not on every mouse move.
    if (hover != page.closeHover) {
        page.closeHover = hover;
        PaintPopupCaption(page);
    }
}

// A notice's text pointer is only good in this thread: the page's external object sends it
// from here. Sent from another thread or process, it is not read.
bool NoticeFromThisThread() {
    if (SentFromThisThread())
        return true;
    PrintLine(u"[MC] Page notice from another thread or process refused");
    return false;
}

LRESULT HidePopup(WebWindow& page, WPARAM wparam, LPARAM lparam) {
    // The window is hidden rather than destroyed, and the parent hears of it as a restore.
    HidePage(page);
    if (page.parent != nullptr)
        SendMessageW(page.parent, _WM_PAGE_RESTORED, wparam, lparam);
    return 0;
}

} // namespace

void PaintPopupCaption(WebWindow& page) {
    HWND hwnd = page.window;
    if (hwnd == nullptr)
        return;
    RECT window = {};
    GetWindowRect(hwnd, &window);
    const int w = window.right - window.left;
    const int h = window.bottom - window.top;
    const int b = page.borderWidth;
    // -1 marks the absence of a caption image to the layout. The client-size calculation uses 0
    // instead.
    const int imageHeight = page.captionImage != nullptr ? int(page.captionImage->GetHeight()) : -1;
    Gdiplus::Bitmap* close = page.closeHover ? page.closeHoverImage : page.closeImage;
    const int closeWidth = close != nullptr ? int(close->GetWidth()) : 0;
    const int closeHeight = close != nullptr ? int(close->GetHeight()) : 0;
    const CaptionLayout layout = LayoutCaption(w, h, b, imageHeight, TitleBarHeight(hwnd, nullptr), closeWidth,
                                               closeHeight, page.closeTop, page.closeRight);

    WindowDc windowDc(hwnd, true);
    HDC dc = windowDc.Get();
    if (dc == nullptr)
        return;
    {
        // The brush lives only for this block, so it is deleted before the images and text are
        // drawn.
        GdiObject<HBRUSH> brush(CreateSolidBrush(ToColorRef(page.captionColour)));
        for (const Rect& strip : layout.strips) {
            const RECT area = ToSystemRect(strip);
            FillRect(dc, &area, brush.Get());
        }
    }

    if (page.captionImage != nullptr || close != nullptr) {
        Gdiplus::Graphics graphics(dc);
        if (page.captionImage != nullptr)
            graphics.DrawImage(page.captionImage, b, b, w - 2 * b, imageHeight);
        if (close != nullptr)
            graphics.DrawImage(close, layout.close.left, layout.close.top, closeWidth, closeHeight);
    }
    // Kept for hit-testing: UpdateHover and WM_NCLBUTTONDOWN compare window coordinates against
    // this rectangle.
    page.closeRect = layout.close;

    GdiObject<HFONT> font;
    // An empty face name leaves the font null, and no font is created for it.
    if (!page.captionFont.IsEmpty()) {
        LOGFONTW face = {};
        lstrcpynW(face.lfFaceName, WidePtr(page.captionFont.Text()), LF_FACESIZE);
        font.Reset(CreateFontIndirectW(&face));
    }
    // Declared after the font: the font is put back out of the context before it is deleted.
    ScopedSelectObject selected(dc, font.Get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(page.captionTextColour));
    wchar_t title[_MAX_NOTICE_TEXT + 1];
    // At most _MAX_NOTICE_TEXT characters plus the terminator fit in `title`.
    int length = GetWindowTextW(hwnd, title, _MAX_NOTICE_TEXT + 1);
    RECT text = ToSystemRect(layout.text);
    DrawTextW(dc, title, length, &text, 0);
}

bool HandlePopupMessage(WebWindow& page, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_CLOSE:
        if (!page.hideOnClose)
            return false;
        result = HidePopup(page, wparam, lparam);
        return true;
    // Only the window's own context menu is cancelled; menus of child windows are passed on.
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wparam) != hwnd)
            return false;
        SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
        return true;
    case WM_NCRBUTTONDOWN:
        // No system menu on the caption.
        SendMessageW(hwnd, WM_CANCELMODE, 0, 0);
        return true;
    case WM_NCCALCSIZE: {
        // With wparam false, lparam is a plain RECT rather than NCCALCSIZE_PARAMS, so only the
        // wparam-true form is adjusted.
        if (!wparam || lparam == 0)
            return false;
        auto* sizes = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
        bool hasCaption = false;
        const int captionHeight = TitleBarHeight(hwnd, &hasCaption);
        const int imageHeight = page.captionImage != nullptr ? int(page.captionImage->GetHeight()) : 0;
        // Shrinks the proposed client rectangle by the dialog frame, the border and the caption or
        // image height. The message is then still left to the caller.
        sizes->rgrc[0] = ToSystemRect(AdjustPopupClient(FromSystemRect(sizes->rgrc[0]), GetSystemMetrics(SM_CXDLGFRAME),
                                                        GetSystemMetrics(SM_CYDLGFRAME), page.borderWidth, hasCaption,
                                                        imageHeight, captionHeight));
        return false;
    }
    case WM_NCPAINT:
        PaintPopupCaption(page);
        return true;
    // Replying 1 lets the activation change go ahead while the caption is drawn here instead of by
    // the system.
    case WM_NCACTIVATE:
        PaintPopupCaption(page);
        result = 1;
        return true;
    case WM_NCHITTEST: {
        LRESULT hit = DefWindowProcW(hwnd, message, wparam, lparam);
        // System button areas act as caption, so they drag the window. The drawn close button is
        // handled on WM_NCLBUTTONDOWN.
        if (hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE)
            hit = HTCAPTION;
        result = hit;
        return true;
    }
    case WM_NCMOUSEMOVE: {
        // Ask for WM_NCMOUSELEAVE, so the hover look goes when the cursor leaves the window.
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE | TME_NONCLIENT;
        track.hwndTrack = hwnd;
        // Leave tracking ends once WM_NCMOUSELEAVE is sent, so it is requested again on every
        // move.
        TrackMouseEvent(&track);
        UpdateHover(page, hwnd, MessagePoint(lparam));
        return false;
    }
    case WM_NCMOUSELEAVE: {
        // This message carries no position, so the current cursor decides whether the hover look
        // stays.
        POINT cursor = {};
        GetCursorPos(&cursor);
        UpdateHover(page, hwnd, cursor);
        return false;
    }
    case WM_NCLBUTTONDOWN: {
        // Clicks outside the drawn close button fall through to normal caption handling, such as
        // dragging.
        POINT at = WindowPoint(hwnd, MessagePoint(lparam));
        if (!StrictlyContains(page.closeRect, at.x, at.y))
            return false;
        if (page.hideOnClose)
            result = HidePopup(page, wparam, lparam);
        else
            SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return true;
    }
    case WM_SYSCOMMAND:
        // The low four bits of the command are used by the system, hence the mask.
        if ((wparam & 0xFFF0) == SC_RESTORE) {
            PrintLine(u"webpage restored, clear blur");
            if (page.parent != nullptr)
                SendMessageW(page.parent, _WM_PAGE_RESTORED, SC_RESTORE, 0);
        }
        return false;
    case _WM_PAGE_NEW_MESSAGE:
        // The parent is told only when the user is not already looking at this window.
        if (GetForegroundWindow() == hwnd && IsWindowVisible(hwnd)) {
            PrintLine(u"webpage got new msg, but window foreground");
        } else {
            PrintLine(u"webpage got new msg");
            if (page.parent != nullptr)
                SendMessageW(page.parent, _WM_PAGE_NEW_MESSAGE, wparam, lparam);
        }
        // A hidden window is shown minimized so its taskbar button can flash.
        if (!IsWindowVisible(hwnd))
            ShowWindow(hwnd, SW_SHOWMINIMIZED);
        FlashWindow(hwnd, TRUE);
        return true;
    case _WM_PAGE_TITLE: {
        if (!NoticeFromThisThread())
            return true;
        WString title = NoticeText(wparam);
        // The suffix is cut to the same ceiling, so the title is at most twice _MAX_NOTICE_TEXT
        // characters. The parent gets the same text pointer as this window did.
        title.Append(page.titleSuffix.Length() > _MAX_NOTICE_TEXT ? page.titleSuffix.Substring(0, _MAX_NOTICE_TEXT)
                                                                   : page.titleSuffix);
        SetWindowTextW(hwnd, WidePtr(title.Text()));
        if (page.parent != nullptr)
            SendMessageW(page.parent, _WM_PAGE_TITLE, wparam, lparam);
        // The caption is drawn here, so a new title needs an explicit repaint.
        PaintPopupCaption(page);
        return true;
    }
    case _WM_PAGE_LOG:
        if (!NoticeFromThisThread())
            return true;
        // The host's address tells apart the log lines of different pages.
        PrintLine(u"[MC] WEB 0x%x LOG: %ls", unsigned(uintptr_t(page.host)), NoticeText(wparam).Text());
        return true;
    case WM_WINDOWPOSCHANGING: {
        // Only kind 4 is kept inside its parent, and only when the move changes its position.
        if (page.kind != 4 || page.parent == nullptr || lparam == 0)
            return false;
        auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
        if (position->flags & SWP_NOMOVE)
            return false;
        int width = position->cx;
        int height = position->cy;
        // With SWP_NOSIZE the proposed cx and cy are not meaningful, so the current size is used
        // for clamping.
        if (position->flags & SWP_NOSIZE) {
            RECT current = {};
            GetWindowRect(hwnd, &current);
            width = current.right - current.left;
            height = current.bottom - current.top;
        }
        RECT parent = {};
        if (!GetWindowRect(page.parent, &parent))
            return false;
        POINT kept = ClampInsideParent(position->x, position->y, width, height, FromSystemRect(parent),
                                       IsZoomed(page.parent) != 0);
        position->x = kept.x;
        position->y = kept.y;
        return false;
    }
    case WM_WINDOWPOSCHANGED: {
        // A minimized parent's rectangle is not its normal place, so the offset is not recorded
        // then.
        if (page.kind != 4 || page.parent == nullptr || IsIconic(page.parent))
            return false;
        RECT own = {};
        RECT parent = {};
        if (GetWindowRect(hwnd, &own) && GetWindowRect(page.parent, &parent)) {
            // The offset from the parent's top-left corner is remembered in x and y.
            page.x = own.left - parent.left;
            page.y = own.top - parent.top;
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace Volux
