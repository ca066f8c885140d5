/*
 * Creates the loader host window and draws the loading screen. CreateLoadingWindow registers the
 * class and passes the caller's events as the creation parameter. HostProcedure copies those
 * events into the window's user data on WM_NCCREATE, offers each later message to onMessage and
 * frees the copy on WM_NCDESTROY. LoadingScreen holds its own GDI+ session, the decoded animation
 * frames and two fonts. Load must run before Draw paints anything; Advance steps the frame from
 * elapsed time, and Paint composes off-screen before copying to the window.
 */
#include "ui/LoadingWindow.h"

#include "ui/GdiplusApi.h"

#include "Platform/WideText_win32.h"
#include "ui/FrameLayout.h"
#include "ui/GdiHolders.h"
#include "ui/GdiplusFonts.h"
#include "ui/OffscreenBitmap.h"
#include "ui/ResourceImage.h"
#include "ui/WindowKit.h"

namespace Volux {

namespace {

const wchar_t* const _CLASS_NAME = L"Volux Main Window";

// The window's copy of its events lives from its WM_NCCREATE to its WM_NCDESTROY, so the
// window alone owns it whether or not its creation completes.
LoadingWindowEvents* EventsOf(HWND window) {
    // Null until WM_NCCREATE has stored the copy and again after WM_NCDESTROY; messages arriving
    // outside that span go to the default procedure.
    return reinterpret_cast<LoadingWindowEvents*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    LoadingWindowEvents* events = EventsOf(window);
    // The copy is made once; a null creation parameter leaves the window without events, so it
    // behaves as a plain default window.
    if (message == WM_NCCREATE && events == nullptr && lparam != 0) {
        const auto* given =
            static_cast<const LoadingWindowEvents*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        if (given != nullptr) {
            events = new LoadingWindowEvents(*given);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(events));
        }
    } else if (message == WM_NCDESTROY && events != nullptr) {
        // The pointer is cleared before the delete, so nothing reaching the procedure afterwards
        // finds freed events.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete events;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Any click gives the host the keyboard focus, and onMessage never sees this message.
    if (message == WM_MOUSEACTIVATE) {
        SetFocus(window);
        return 0;
    }
    if (events == nullptr || events->onMessage == nullptr)
        return DefWindowProcW(window, message, wparam, lparam);
    if (message == WM_SETCURSOR) {
        // Only the client area's cursor is the plug-in's business.
        if (HWND(wparam) == window && LOWORD(lparam) == HTCLIENT && events->onMessage(window, message, wparam, lparam))
            return 0;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // A handled IME request answers 1, and any other handled message answers 0.
    if (events->onMessage(window, message, wparam, lparam))
        return message == WM_IME_REQUEST ? 1 : 0;
    // An unhandled close ends the message loop and then still goes on to the default procedure.
    if (message == WM_CLOSE)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

bool CreateLoadingWindow(HWND parent, int x, int y, int width, int height, const char16_t* title,
                         const LoadingWindowEvents& events, HWND& window) {
    // Cleared first so that a failed registration leaves no stale handle behind.
    window = nullptr;
    if (!RegisterWindowClass(_CLASS_NAME, HostProcedure))
        return false;
    const Rect place = MakeFrameRect(x, y, width, height);
    // The events are only read during creation, where WM_NCCREATE copies them, so the caller's
    // object need not outlive this call.
    window = CreateWindowExW(0, _CLASS_NAME, WidePtr(title != nullptr ? title : u""), WS_CHILD | WS_VISIBLE,
                             place.left, place.top, place.right - place.left, place.bottom - place.top, parent, nullptr,
                             GetModuleHandleW(nullptr), const_cast<LoadingWindowEvents*>(&events));
    if (window == nullptr)
        return false;
    // After creation has finished, the window is placed again at the same rectangle, with a
    // repaint.
    MoveWindow(window, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    // When onCreate refuses, the result is false but the window stays alive and stays stored in
    // window.
    if (events.onCreate != nullptr)
        return events.onCreate(window);
    return true;
}

LoadingScreen::~LoadingScreen() { Release(); }

void LoadingScreen::Load(const char16_t* animationResource) {
    // Release runs first, so loading twice frees the earlier frames, fonts and session.
    Release();
    gdiplus = new GdiplusSession();
    // Without GDI+ nothing is decoded: frameCount stays 0 and Draw returns before painting.
    if (!gdiplus->IsStarted())
        return;
    frameCount = LoadResourceFrames(animationResource, frames, _FRAMES);
    figureFont = NewPixelFont(u"Arial", 10.0f);
    messageFont = NewPixelFont(u"Arial", 13.0f);
}

void LoadingScreen::Release() {
    for (int i = 0; i < frameCount; i++) {
        delete frames[i];
        frames[i] = nullptr;
    }
    frameCount = 0;
    frame = 0;
    clock = 0;
    delete figureFont;
    figureFont = nullptr;
    delete messageFont;
    messageFont = nullptr;
    // GDI+ goes last: the images and fonts above belong to it.
    delete gdiplus;
    gdiplus = nullptr;
}

void LoadingScreen::Advance(unsigned elapsed) {
    if (frameCount == 0)
        return;
    clock += elapsed;
    // Once the clock passes 83 ms, the frame steps and the clock restarts from 0, dropping any
    // excess. With the 100 ms loading timer, each tick moves one frame; with 50 ms ticks, every
    // second tick does (50, then 100). The index wraps at _FRAMES rather than at frameCount, so
    // with 10 images, frame 15 shows the tenth.
    if (clock > unsigned(_FRAME_MS)) {
        clock = 0;
        // A late tick still moves one frame: the animation never jumps.
        frame = (frame + 1) % _FRAMES;
    }
}

void LoadingScreen::Draw(HDC target, int width, int height, float progress, bool showMessage,
                         const char16_t* message) {
    if (gdiplus == nullptr || !gdiplus->IsStarted() || target == nullptr || width <= 0 || height <= 0)
        return;
    Gdiplus::Graphics graphics(target);
    graphics.Clear(Gdiplus::Color(0xFF111111));
    // With fewer frames than the cycle the last one available stays.
    Gdiplus::Bitmap* image = frameCount > 0 ? frames[frame < frameCount ? frame : frameCount - 1] : nullptr;
    if (image == nullptr)
        return;  // everything else is placed around the animation
    // The image keeps its own size. In a client smaller than the image, left or top goes negative
    // and the image is clipped.
    const int w = INT(image->GetWidth());
    const int h = INT(image->GetHeight());
    // Centred in the client area.
    const int left = (width - w) / 2;
    const int top = (height - h) / 2;
    graphics.DrawImage(image, left, top, w, h);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    Gdiplus::SolidBrush white(Gdiplus::Color(0xFFFFFFFF));
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    if (figureFont != nullptr) {
        // The figure is centred over the animation's own rectangle.
        char16_t figure[16];
        ProgressFigure(progress, figure, 16);
        graphics.DrawString(WidePtr(figure), -1, figureFont,
                            Gdiplus::RectF(float(left), float(top), float(w), float(h)), &centred, &white);
    }
    // The message box is 400 by 60 pixels, centred under the animation. For example, in an
    // 800-wide client with a 200-wide image, left is 300 and the box runs from 200 to 600.
    if (showMessage && messageFont != nullptr && message != nullptr && message[0] != 0) {
        graphics.DrawString(WidePtr(message), -1, messageFont,
                            Gdiplus::RectF(float(left + w / 2 - 200), float(top + h), 400.0f, 60.0f), &centred, &white);
    }
}

void LoadingScreen::Paint(HWND window, float progress, bool showMessage, const char16_t* message) {
    RECT client;
    if (window == nullptr || !GetClientRect(window, &client))
        return;
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    // The screen is composed off-screen and copied in one BitBlt, so the window receives it
    // finished.
    OffscreenBitmap buffer(width, height);
    if (!buffer.IsValid())
        return;
    Draw(buffer.Dc(), width, height, progress, showMessage, message);
    WindowDc dc(window);
    if (dc)
        BitBlt(dc.Get(), 0, 0, width, height, buffer.Dc(), 0, 0, SRCCOPY);
}

} // namespace Volux
