/*
 * Runs one top-level frame window together with its buttons, labels, progress bars and standard
 * controls. A frame of type 0 is layered: the background and elements are composed into an
 * off-screen premultiplied 32-bit buffer and handed to UpdateLayeredWindow. Any other paint mode
 * composes the same buffer in WM_PAINT and copies it to the screen. Image names are only recorded
 * when elements are added; DecodeArt turns them into images just before composing, and a hidden
 * layered frame marks itself stale and composes when it is shown. Messages reach HandleMessage
 * through RouteToRecord, where an optional hook sees them first, and button tracking turns clicks
 * into onButton calls.
 */
#include "ui/FrameWindow.h"

#include "ui/GdiplusApi.h"

#include <string.h>

#include <utility>

#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Platform/WideText_win32.h"
#include "Script/IScriptManager.h"
#include "ui/FramePainter.h"
#include "ui/ImageScale.h"
#include "ui/OffscreenBitmap.h"
#include "ui/ResourceImage.h"
#include "ui/WindowKit.h"
#include "ui/WindowRecord.h"
#include "Platform/File.h"

namespace Volux {

namespace {

// If GetCursorPos fails, the point stays 0,0 before it is converted to client coordinates.
POINT ClientCursor(HWND hwnd) {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
    return cursor;
}

} // namespace

// Only stores the slot; no window exists until Create is called.
FrameWindow::FrameWindow(int slot) : slot(slot) {}

FrameWindow::~FrameWindow() { Destroy(); }

// A frame that already has a window returns true and changes nothing. A null title becomes empty,
// and `this` goes along as the creation parameter.
bool FrameWindow::Create(const char16_t* title, int x, int y, int newWidth, int newHeight, int type) {
    if (window != nullptr)
        return true;
    if (!RegisterWindowClass(_CLASS_NAME, WindowProcedure))
        return false;

    const FrameStyles styles = FrameStylesForType(type);
    // Paint mode 0 means layered painting; any other value paints directly in WM_PAINT.
    paintMode = type;
    // Marks the look stale, so the first Show composes before the window appears.
    layeredStale = true;
    width = ClampFrameExtent(newWidth);
    height = ClampFrameExtent(newHeight);
    // Without WS_VISIBLE: the launcher shows frames when their turn comes.
    HWND created = CreateWindowExW(styles.extendedStyle, _CLASS_NAME, WidePtr(title != nullptr ? title : u""),
                                   styles.style, ClampFramePosition(x), ClampFramePosition(y), width, height, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), this);
    // Messages sent during CreateWindowExW come before this assignment, so HandleMessage passes
    // them straight to DefWindowProcW.
    window = created;
    return created != nullptr;
}

void FrameWindow::ReleaseImages() {
    // Assigning a fresh vector frees the memory, which clear would keep. Clearing scaledFrom makes
    // the next BackgroundPixels call scale again.
    scaledBackground = std::vector<uint32_t>();
    scaledFrom = nullptr;
    delete composition;
    composition = nullptr;
    // The images themselves are shared with other windows and outlive the frame.
    background.image = nullptr;
    pendingBackgrounds.Clear();
}

// Records go first; the handle is cleared before DestroyWindow, so the messages sent during
// destruction take the DefWindowProcW path in HandleMessage.
void FrameWindow::Destroy() {
    ReleaseImages();
    // The user buttons' script objects were held for their clicks; the frame lets them go.
    IScriptManager* scripts = EngineContext::Get().scriptManager;
    for (_dword i = 0; i < buttons.Count(); i++) {
        if (buttons[i].button != nullptr && scripts != nullptr)
            scripts->ReleaseObject(buttons[i].button);
    }
    buttons.Clear();
    // The control fonts go with their records.
    comboBoxes.Clear();
    labels.Clear();
    hotkeyBoxes.Clear();
    checkBoxes.Clear();
    progressBars.Clear();
    if (window != nullptr) {
        HWND destroyed = window;
        window = nullptr;
        DestroyWindow(destroyed);
    }
}

void FrameWindow::Show() {
    if (window == nullptr)
        return;
    // A layered frame gets its look before it appears, not a moment after; a look pushed
    // ahead (PrepareToShow) and not changed since is shown as it is.
    if (paintMode == 0 && !IsWindowVisible(window) && layeredStale)
        PushLayered();
    ShowWindow(window, SW_SHOW);
}

// Decodes art even for frames that paint directly, so their first paint has nothing to decode. A
// layered frame is composed while it is still hidden, and this clears layeredStale, so Show does
// not compose it again.
void FrameWindow::PrepareToShow() {
    DecodeArt();
    if (window != nullptr && paintMode == 0 && !IsWindowVisible(window) && layeredStale)
        PushLayered();
}

// A layered frame composes now if it is visible, or otherwise marks itself stale; a direct frame
// is invalidated without erasing.
void FrameWindow::LookChanged() {
    if (window == nullptr)
        return;
    if (paintMode == 0)
        RefreshLayered();
    else
        InvalidateRect(window, nullptr, FALSE);
}

void FrameWindow::RefreshLayered() {
    // Hidden frames compose when they are shown: building a frame costs no compositions.
    if (window != nullptr && IsWindowVisible(window))
        PushLayered();
    else
        layeredStale = true;
}

void FrameWindow::Hide() {
    if (window != nullptr)
        ShowWindow(window, SW_HIDE);
}

// The layered buffer takes its size from the window rectangle, so a layered frame recomposes at
// the new size; a direct frame is repainted by MoveWindow.
void FrameWindow::Resize(int x, int y, int newWidth, int newHeight) {
    if (window != nullptr) {
        MoveWindow(window, ClampFramePosition(x), ClampFramePosition(y), ClampFrameExtent(newWidth),
                   ClampFrameExtent(newHeight), TRUE);
        if (paintMode == 0)
            RefreshLayered();
    }
}

// Records only the name; a non-empty name sets artPending, so the next DecodeArt loads it. A null
// name gives an empty look that is never decoded.
FrameImage FrameWindow::NamedImage(const char16_t* name) {
    FrameImage result;
    result.name = name != nullptr ? name : u"";
    if (!result.name.IsEmpty())
        artPending = true;
    return result;
}

// Backgrounds are tried newest first: with [a, b, c] queued and c failing, b becomes the
// background. If none decodes, the old background stays. The lambda skips looks that already have
// an image, so repeated calls redo nothing.
void FrameWindow::DecodeArt() {
    if (!artPending)
        return;
    artPending = false;
    // The last background that decodes wins, as if each had been decoded when it was set;
    // the ones before it are never needed.
    for (_dword i = pendingBackgrounds.Count(); i > 0; i--) {
        if (Gdiplus::Bitmap* image = SharedResourceImage(pendingBackgrounds[i - 1].Text())) {
            background.name = pendingBackgrounds[i - 1];
            background.image = image;
            break;
        }
    }
    pendingBackgrounds.Clear();
    auto decode = [](FrameImage& look) {
        if (look.image == nullptr && !look.name.IsEmpty())
            look.image = SharedResourceImage(look.name.Text());
    };
    for (_dword i = 0; i < buttons.Count(); i++) {
        decode(buttons[i].imageUp);
        decode(buttons[i].imageHover);
        decode(buttons[i].imageDown);
    }
    for (_dword i = 0; i < progressBars.Count(); i++) {
        decode(progressBars[i].filledImage);
        decode(progressBars[i].emptyImage);
    }
}

// The newest queued name wins over the decoded one, so a script reads back what it set even before
// anything is decoded.
const WString& FrameWindow::BackgroundName() const {
    return pendingBackgrounds.Count() > 0 ? pendingBackgrounds[pendingBackgrounds.Count() - 1] : background.name;
}

// An unknown name returns false before any state changes.
bool FrameWindow::SetBackground(const char16_t* name) {
    if (!HasResourceImage(name))
        return false;
    // Building a hidden frame decodes nothing: its art is decoded when it is first drawn.
    if (window == nullptr || !IsWindowVisible(window)) {
        pendingBackgrounds.Append(WString(name));
        artPending = true;
        LookChanged();
        return true;
    }
    // Applies any queued backgrounds first, so an older queued name cannot replace this one at the
    // next composition.
    DecodeArt();
    FrameImage decoded;
    decoded.name = name;
    decoded.image = SharedResourceImage(name);
    if (decoded.image == nullptr)
        return false;
    // The image pointer changes, so BackgroundPixels misses its cache and scales the new image.
    background = std::move(decoded);
    if (window != nullptr) {
        if (paintMode == 0) {
            RefreshLayered();
        } else {
            // UpdateWindow paints at once instead of waiting for the next WM_PAINT.
            InvalidateRect(window, nullptr, TRUE);
            UpdateWindow(window);
        }
    }
    return true;
}

// The resource bytes must pass IsRegionData before ExtCreateRegion sees them; a name that is
// missing, unloadable or empty gives false.
bool FrameWindow::SetupRegion(const char16_t* name) {
    ByteBuffer bytes;
    if (name == nullptr || !FileSystem::LoadResource(nullptr, name, bytes) || bytes.size == 0)
        return false;
    if (!IsRegionData(bytes.data, bytes.size)) {
        PrintLine(u"[MC] Region resource %ls is not region data, %d bytes", name, int(bytes.size));
        return false;
    }
    GdiObject<HRGN> created(ExtCreateRegion(nullptr, DWORD(bytes.size), reinterpret_cast<const RGNDATA*>(bytes.data)));
    if (!created) {
        PrintLine(u"[MC] Region resource %ls refused by the system", name);
        return false;
    }
    region = name;
    // The frame now paints directly, whether or not the window exists yet.
    paintMode = 1;
    if (window == nullptr)
        return true;
    // A layered window shows no region: painting turns direct.
    LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((extended & WS_EX_LAYERED) != 0)
        SetWindowLongPtrW(window, GWL_EXSTYLE, extended & ~LONG_PTR(WS_EX_LAYERED));
    // Once set, the region belongs to the window.
    if (SetWindowRgn(window, created.Get(), TRUE) != 0)
        created.Release();
    InvalidateRect(window, nullptr, TRUE);
    return true;
}

// Image names are only recorded here; LookChanged then shows the new button on a visible frame, or
// marks a hidden layered frame stale.
FrameButton& FrameWindow::AddButton(int kind, ScriptObject* object, const Rect& rect, const char16_t* up,
                                    const char16_t* hover, const char16_t* down, int handCursor) {
    FrameButton button;
    button.kind = kind;
    button.button = object;
    button.rect = rect;
    button.imageUp = NamedImage(up);
    button.imageHover = NamedImage(hover);
    button.imageDown = NamedImage(down);
    button.handCursor = handCursor;
    FrameButton& added = buttons.Append(std::move(button));
    LookChanged();
    return added;
}

FrameLabel& FrameWindow::AddLabel(FrameLabel&& label) {
    // Alignments outside 0..2 become left alignment.
    if (label.alignment < 0 || label.alignment > 2)
        label.alignment = 0;
    FrameLabel& added = labels.Append(std::move(label));
    LookChanged();
    return added;
}

// The alignment is stored as given; DrawProgressBar applies it only when it is within 0..2. A null
// face becomes empty, which the painter replaces with its default face.
FrameProgressBar& FrameWindow::AddProgressBar(int id, const Rect& rect, const char16_t* fontFace, int colour,
                                              int fontSize, int alignment, const char16_t* filled,
                                              const char16_t* empty) {
    FrameProgressBar bar;
    bar.id = id;
    bar.rect = rect;
    bar.fontFace = fontFace != nullptr ? fontFace : u"";
    bar.colour = colour;
    bar.fontSize = fontSize;
    bar.alignment = alignment;
    bar.filledImage = NamedImage(filled);
    bar.emptyImage = NamedImage(empty);
    FrameProgressBar& added = progressBars.Append(std::move(bar));
    LookChanged();
    return added;
}

// Updates only the first bar with id 0 and returns false when there is none. A direct frame
// repaints just the bar's rectangle, and does so at once.
bool FrameWindow::SetProgress(float progress) {
    for (_dword i = 0; i < progressBars.Count(); i++) {
        if (progressBars[i].id != 0)
            continue;
        progressBars[i].progress = progress;
        if (window != nullptr) {
            if (paintMode == 0) {
                RefreshLayered();
            } else {
                const RECT area = ToSystemRect(progressBars[i].rect);
                InvalidateRect(window, &area, FALSE);
                UpdateWindow(window);
            }
        }
        return true;
    }
    return false;
}

// Updates the first label with this id. A direct frame invalidates the whole window but waits for
// the next WM_PAINT.
bool FrameWindow::SetLabelText(int id, const char16_t* text) {
    for (_dword i = 0; i < labels.Count(); i++) {
        if (labels[i].id != id)
            continue;
        labels[i].text = text != nullptr ? text : u"";
        if (window != nullptr) {
            if (paintMode == 0) {
                RefreshLayered();
            } else {
                InvalidateRect(window, nullptr, FALSE);
            }
        }
        return true;
    }
    return false;
}

// Scaled pixels are cached by image pointer and target size: asking twice for 400 x 300 of the
// same image scales once. The pointer stays valid until the next rescale or ReleaseImages.
const uint32_t* FrameWindow::BackgroundPixels(int targetWidth, int targetHeight) {
    if (background.image == nullptr)
        return nullptr;
    if (scaledFrom == background.image && scaledWidth == targetWidth && scaledHeight == targetHeight)
        return scaledBackground.data();
    // The cache is dropped before locking, so a failed lock leaves no stale match behind.
    scaledBackground.clear();
    scaledFrom = nullptr;
    Gdiplus::Bitmap* image = background.image;
    Gdiplus::Rect all(0, 0, INT(image->GetWidth()), INT(image->GetHeight()));
    Gdiplus::BitmapData data;
    if (image->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return nullptr;
    // Rejects rows narrower than Width x 4 bytes; a negative, bottom-up stride fails this check
    // too.
    if (data.Stride < all.Width * 4) {
        image->UnlockBits(&data);
        return nullptr;
    }
    scaledBackground.resize(size_t(targetWidth) * size_t(targetHeight));
    // Locked rows of 32-bit pixels are 4-byte aligned: the stride is a whole number of pixels.
    StretchPixels(static_cast<const uint32_t*>(data.Scan0), all.Width, all.Height, size_t(data.Stride) / 4u,
                  scaledBackground.data(), targetWidth, targetHeight);
    image->UnlockBits(&data);
    scaledFrom = background.image;
    scaledWidth = targetWidth;
    scaledHeight = targetHeight;
    return scaledBackground.data();
}

// A new buffer is made only when the size changes; null means the buffer could not be made valid.
OffscreenBitmap* FrameWindow::CompositionBuffer(int targetWidth, int targetHeight) {
    if (composition == nullptr || composition->Width() != targetWidth || composition->Height() != targetHeight) {
        delete composition;
        composition = new OffscreenBitmap(targetWidth, targetHeight);
    }
    return composition->IsValid() ? composition : nullptr;
}

bool FrameWindow::Compose(OffscreenBitmap& target) {
    const int w = target.Width();
    const int h = target.Height();
    uint32_t* pixels = target.Bits();
    // Needs started GDI+ and buffer memory; otherwise nothing is drawn and false is returned.
    if (pixels == nullptr || !gdiplus.IsStarted())
        return false;
    DecodeArt();
    // Pending GDI work on the buffer must finish before its memory is written directly.
    GdiFlush();
    // The background is copied, not drawn: a plain copy of premultiplied pixels is what a
    // source-copy draw would do, at a fraction of the cost.
    const size_t bytes = size_t(w) * size_t(h) * 4u;
    if (const uint32_t* scaled = BackgroundPixels(w, h))
        memcpy(pixels, scaled, bytes);
    else
        memset(pixels, 0, bytes);
    // The elements are drawn straight into the buffer's memory, not through its device context.
    Gdiplus::Bitmap canvas(w, h, w * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(pixels));
    if (canvas.GetLastStatus() != Gdiplus::Ok)
        return false;
    Gdiplus::Graphics graphics(&canvas);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    graphics.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    DrawFrameElements(graphics, *this);
    return true;
}

// Sizes the buffer from the window rectangle and hands it, with the window's screen position, to
// UpdateLayeredWindow.
void FrameWindow::PushLayered() {
    if (window == nullptr)
        return;
    // Cleared even when composing fails, so Show does not retry a failed composition.
    layeredStale = false;
    RECT bounds;
    GetWindowRect(window, &bounds);
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    OffscreenBitmap* buffer = CompositionBuffer(w, h);
    if (buffer == nullptr || !Compose(*buffer))
        return;
    LONG_PTR extended = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((extended & WS_EX_LAYERED) == 0)
        SetWindowLongPtrW(window, GWL_EXSTYLE, extended | WS_EX_LAYERED);
    POINT destination = {bounds.left, bounds.top};
    SIZE size = {w, h};
    POINT source = {0, 0};
    // Constant alpha 255 with AC_SRC_ALPHA uses each pixel's own alpha, which needs the
    // premultiplied pixels that Compose writes.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    WindowDc screen(nullptr);
    UpdateLayeredWindow(window, screen.Get(), &destination, &size, buffer->Dc(), &source, 0, &blend, ULW_ALPHA);
}

// Composes the whole window but copies only the invalid rectangle from rcPaint; EndPaint runs
// after every successful BeginPaint.
void FrameWindow::PaintDirect(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (dc == nullptr)
        return;
    RECT bounds;
    GetWindowRect(hwnd, &bounds);
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    // Composed off-screen and copied in one go: no flicker, and the same look as layered.
    OffscreenBitmap* buffer = CompositionBuffer(w, h);
    if (buffer != nullptr && Compose(*buffer)) {
        BitBlt(dc, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
               paint.rcPaint.bottom - paint.rcPaint.top, buffer->Dc(), paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
    }
    EndPaint(hwnd, &paint);
}

// A layered frame recomposes everything; a direct frame repaints just this button, at once. The
// index must be valid in buttons.
void FrameWindow::RedrawButton(_dword index) {
    if (window == nullptr)
        return;
    if (paintMode == 0) {
        PushLayered();
        return;
    }
    const RECT area = ToSystemRect(buttons[index].rect);
    InvalidateRect(window, &area, FALSE);
    UpdateWindow(window);
}

// Keeps the attached window at attachedX, attachedY from the frame's top-left corner in screen
// coordinates, without changing its z-order or activating it.
void FrameWindow::PlaceAttached() {
    if (attachedWindow == nullptr || window == nullptr)
        return;
    RECT bounds;
    GetWindowRect(window, &bounds);
    SetWindowPos(attachedWindow, nullptr, bounds.left + attachedX, bounds.top + attachedY, attachedWidth,
                 attachedHeight, SWP_NOZORDER | SWP_NOSENDCHANGING | SWP_NOACTIVATE);
}

// Hit tests set each button to hover or up; clicks change only the buttons under the cursor, to
// down on a press and to hover on a release. Each release inside a button calls onButton, even
// when the press began elsewhere.
void FrameWindow::TrackButtons(UINT message, POINT cursor) {
    bool recomposed = false;
    for (_dword i = 0; i < buttons.Count(); i++) {
        FrameButton& button = buttons[i];
        const bool inside = StrictlyContains(button.rect, cursor.x, cursor.y);
        int state = button.state;
        if (message == WM_NCHITTEST)
            state = inside ? 1 : 0;
        else if (inside)
            state = message == WM_LBUTTONDOWN ? 2 : 1;
        if (state != button.state) {
            button.state = state;
            // A layered frame recomposes once for all changes of one message.
            if (paintMode != 0)
                RedrawButton(i);
            else
                recomposed = true;
        }
        if (inside && message == WM_LBUTTONUP && events.onButton != nullptr) {
            // The handler may destroy the frame: nothing of it is touched afterwards.
            HWND self = window;
            events.onButton(button.kind, button.button, this);
            if (!IsWindow(self))
                return;
            // The handler may have removed buttons; the loop stops rather than index past the end.
            if (i >= buttons.Count())
                break;
        }
    }
    // Runs only if the frame survived every handler, since a destroyed frame returns above.
    if (recomposed)
        PushLayered();
}

LRESULT CALLBACK FrameWindow::WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return RouteToRecord<FrameWindow>(hwnd, message, wparam, lparam, &FrameWindow::HandleMessage);
}

LRESULT FrameWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The handle is stored only once CreateWindowEx has returned and cleared before the window
    // is destroyed, so the hook sees only frames that the launcher knows.
    if (window == nullptr)
        return DefWindowProcW(hwnd, message, wparam, lparam);
    // A hook that returns true consumes any message, WM_PAINT included, and 0 is returned.
    if (events.onMessage != nullptr && events.onMessage(FrameMessage{message, wparam, lparam, this}))
        return 0;
    // Hit tests use where the cursor is now, not where the message says it was.
    const POINT cursor = ClientCursor(hwnd);

    switch (message) {
    case WM_CLOSE:
        // Closing any frame ends the message loop; DefWindowProcW then handles the close as usual.
        PostQuitMessage(0);
        break;
    case WM_NCPAINT:
        // No frame or caption is drawn.
        return 0;
    case WM_ERASEBKGND:
        // Painting covers the whole window; erasing first would only flicker.
        return 1;
    case WM_PAINT:
        if (paintMode == 0) {
            PushLayered();
            // Without BeginPaint the region stays invalid; validating it stops WM_PAINT from
            // repeating.
            ValidateRect(hwnd, nullptr);
        } else {
            PaintDirect(hwnd);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        TrackButtons(message, cursor);
        // A click handler may have destroyed the window, so nothing more is done with it.
        if (!IsWindow(hwnd))
            return 0;
        break;
    case WM_NCHITTEST: {
        // Hit tests arrive as the mouse moves, so this is where buttons gain and lose their hover
        // look.
        TrackButtons(message, cursor);
        for (_dword i = 0; i < buttons.Count(); i++) {
            if (StrictlyContains(buttons[i].rect, cursor.x, cursor.y))
                return HTCLIENT;
        }
        // Every point that is not a button drags the window.
        return HTCAPTION;
    }
    case WM_SHOWWINDOW:
        // A non-zero wparam means the window is being shown.
        if (wparam != 0 && paintMode == 0 && layeredStale)
            PushLayered();
        break;
    case WM_MOVE:
    case WM_MOUSEACTIVATE:
        if (followAttached == 1)
            PlaceAttached();
        break;
    case WM_ACTIVATE:
        // A non-zero wparam means the frame is being activated.
        if (wparam != 0 && followAttached == 1)
            PlaceAttached();
        break;
    case WM_SETCURSOR:
        for (_dword i = 0; i < buttons.Count(); i++) {
            if (StrictlyContains(buttons[i].rect, cursor.x, cursor.y)) {
                // Returning 1 keeps DefWindowProcW from setting its own cursor over the button.
                SetCursor(LoadCursorW(nullptr, buttons[i].handCursor != 0 ? IDC_HAND : IDC_ARROW));
                return 1;
            }
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

} // namespace Volux
