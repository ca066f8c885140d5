// The main window's custom title bar: border, title images, icon, title text and the three
// button rows, composed off-screen and copied onto the window's frame.
#include "ui/GdiplusApi.h"
#include "ui/MainWindow.h"

#include "Platform/WideText_win32.h"
#include "ui/FrameLayout.h"
#include "ui/GdiplusFonts.h"
#include "ui/OffscreenBitmap.h"

namespace Volux {

namespace {

// Room added to each measured text width. For example, an outline 40.7 pixels wide gives a
// 55-pixel text slot.
constexpr int _TEXT_PADDING = 15;
// Longest window title read for drawing; the buffer holds one more char for the terminator.
constexpr int _TITLE_MAX_CHARS = 1024;

// Missing or undecodable images measure 0, so the layout arithmetic goes on without them.
int ImageWidth(Gdiplus::Bitmap* image) { return image != nullptr ? int(image->GetWidth()) : 0; }
int ImageHeight(Gdiplus::Bitmap* image) { return image != nullptr ? int(image->GetHeight()) : 0; }

void DrawAtOwnSize(Gdiplus::Graphics& graphics, Gdiplus::Bitmap* image, int x, int y) {
    if (image != nullptr)
        graphics.DrawImage(image, Gdiplus::Rect(x, y, ImageWidth(image), ImageHeight(image)));
}

// The menu font and its family (outlines of texts are measured in the family).
struct MenuFont {
    MenuFont(const WString& face, int size) {
        family = NewFontFamily(face.Text());
        // A size of 0 or less falls back to 13 pixels, the default of menuFontSize.
        font = new Gdiplus::Font(family, float(size > 0 ? size : 13), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    }
    ~MenuFont() {
        delete font;
        delete family;
    }
    Gdiplus::FontFamily* family = nullptr;
    Gdiplus::Font* font = nullptr;
};

// Width of the text's outline in the font plus the padding; 0 for no text.
int TextWidth(const MenuFont& menuFont, const WString& text) {
    if (text.IsEmpty())
        return 0;
    // The width comes from the bounds of the text's outline path in the font's family, truncated
    // to int before the padding is added.
    Gdiplus::GraphicsPath path;
    Gdiplus::StringFormat format;
    path.AddString(WidePtr(text.Text()), text.Length(), menuFont.family, Gdiplus::FontStyleRegular,
                   menuFont.font->GetSize(), Gdiplus::PointF(0, 0), &format);
    Gdiplus::RectF bounds;
    path.GetBounds(&bounds);
    return int(bounds.Width) + _TEXT_PADDING;
}

} // namespace

// With titleLeft unset or undecodable, the height is just the offset.
int MainWindow::TitleBarHeight(int offset) { return offset + ImageHeight(Image(titleLeft)); }

void MainWindow::DrawBorder(HDC target, int windowWidth, int windowHeight) const {
    if (borderWidth <= 0 || target == nullptr)
        return;
    GdiObject<HBRUSH> brush(CreateSolidBrush(COLORREF(ColourRefFromRgb(borderColour))));
    const int b = borderWidth;
    // The four strips overlap at the corners. For example, at 800x600 with b = 2 the right strip
    // spans x 798..800 over the full height.
    RECT strips[] = {
        {0, 0, windowWidth, b},
        {0, 0, b, windowHeight},
        {windowWidth - b, 0, windowWidth, windowHeight},
        {0, windowHeight - b, windowWidth, windowHeight},
    };
    for (const RECT& strip : strips)
        FillRect(target, &strip, brush.Get());
}

void MainWindow::DrawRow(Gdiplus::Graphics& graphics, Array<TitleBarButton>& row, int x, int y, bool rightToLeft,
                         bool maximised) {
    const int count = int(row.Count());
    if (count == 0)
        return;
    // The font is built for each row drawn and released when DrawRow returns.
    MenuFont menuFont(menuFontFace, menuFontSize);
    Array<RowItem> items;
    Array<RowPlacement> placements;
    for (int i = 0; i < count; i++) {
        TitleBarButton& button = row[_dword(i)];
        // Looks above 2 fall back to image 0, the normal look.
        const int look = button.state & 0x0F;
        Gdiplus::Bitmap* image = Image(button.images[look <= 2 ? look : 0]);
        RowItem item;
        item.imageWidth = ImageWidth(image);
        item.imageHeight = ImageHeight(image);
        item.textWidth = TextWidth(menuFont, button.text);
        // Line height at 96 dpi; a button without text takes no text height.
        item.textHeight = button.text.IsEmpty() ? 0 : int(menuFont.font->GetHeight(96.0f));
        item.visibleIn = button.visibleIn;
        items.Append(item);
        placements.Append(RowPlacement());
    }
    // count is at least 1 here. LayoutRow gets one placement per item, and the loop below reads
    // them back.
    LayoutRow(&items[0], &placements[0], count, x, y, menuSpacing, rightToLeft, maximised);

    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentNear);
    for (int i = 0; i < count; i++) {
        TitleBarButton& button = row[_dword(i)];
        const RowPlacement& place = placements[_dword(i)];
        // The hit rectangle is refreshed for every button, hidden ones included, so a button that
        // is now hidden keeps no stale area.
        button.hitRect = place.hit;
        if (IsHiddenRect(place.hit))
            continue;
        const int look = button.state & 0x0F;
        // The address check limits blinking to the right row, because the system row is also drawn
        // right to left.
        const bool blinkingOff = blinkOff && button.id == blinkingButton && rightToLeft && &row == &rows[_ROW_RIGHT];
        Gdiplus::Bitmap* image = Image(button.images[look <= 2 ? look : 0]);
        Gdiplus::Bitmap* back = Image(button.textBack);
        Gdiplus::Bitmap* backHover = Image(button.textBackHover);
        const bool hasText = items[_dword(i)].textWidth > 0;
        const EntryLook shown = EntryLookFor(button.state, hasText, back != nullptr, backHover != nullptr, blinkingOff);
        if (shown.image >= 0)
            DrawAtOwnSize(graphics, image, place.imageX, y);
        Gdiplus::Bitmap* ground = shown.textBack == _TEXT_BACK_HOVER ? backHover
                                  : shown.textBack == _TEXT_BACK_NORMAL ? back
                                                                        : nullptr;
        if (ground != nullptr) {
            // The text background is stretched to the text slot's width; its height is the button
            // image's height if there is one, or else its own.
            const int height = image != nullptr ? ImageHeight(image) : ImageHeight(ground);
            graphics.DrawImage(ground, Gdiplus::Rect(place.textX, y, items[_dword(i)].textWidth, height));
        }
        if (shown.text) {
            Gdiplus::SolidBrush brush(OpaqueColour(shown.hoverColour ? menuHoverColour : menuTextColour));
            graphics.DrawString(WidePtr(button.text.Text()), button.text.Length(), menuFont.font,
                                Gdiplus::PointF(float(place.textX), float(y + button.textTop)), &format, &brush);
        }
    }
}

void MainWindow::ComposeTitleBar(HDC target, int windowWidth, int offset, bool maximised) {
    if (target == nullptr || !gdiplus.IsStarted())
        return;
    const int d = offset;
    Gdiplus::Graphics graphics(target);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    // A fixed game size skips the title images, icon and title text; the three rows are still
    // drawn.
    if (!fixedGameSize) {
        Gdiplus::Bitmap* left = Image(titleLeft);
        Gdiplus::Bitmap* middle = Image(titleMiddle);
        Gdiplus::Bitmap* right = Image(titleRight);
        DrawAtOwnSize(graphics, left, d, d);
        // Middle tiles start after the left image. For example, with d = 0, a left image 100 wide
        // and a middle image 10 wide, tile i goes at x = 100 + 10i.
        const int repeats =
            TitleMiddleRepeats(windowWidth, d, ImageWidth(left), ImageWidth(right), ImageWidth(middle));
        for (int i = 0; i < repeats; i++)
            DrawAtOwnSize(graphics, middle, d + ImageWidth(left) + i * ImageWidth(middle), d);
        DrawAtOwnSize(graphics, right, windowWidth - ImageWidth(right) - d, d);
        Gdiplus::Bitmap* iconImage = Image(icon);
        DrawAtOwnSize(graphics, iconImage, d + 4, d + 4);
        if (!titleFontFace.IsEmpty() && window != nullptr) {
            wchar_t title[_TITLE_MAX_CHARS + 1] = {};
            const int length = GetWindowTextW(window, title, _TITLE_MAX_CHARS + 1);
            MenuFont titleFont(titleFontFace, menuFontSize);
            Gdiplus::SolidBrush brush(OpaqueColour(titleTextColour));
            // The title box starts right of the icon. For example, with icon width 16 and d = 4 it
            // starts at x = 28, is W - 8 - 28 wide and menuTop high.
            Gdiplus::RectF area(float(ImageWidth(iconImage) + d + 8), float(d + 4),
                                float(windowWidth - 2 * d - (ImageWidth(iconImage) + d + 8)), float(menuTop));
            graphics.DrawString(title, length, titleFont.font, area, nullptr, &brush);
        }
    }
    // The system row hangs from the top-right corner; the left and right rows sit menuTop lower,
    // inside their margins.
    DrawRow(graphics, rows[_ROW_SYSTEM], windowWidth - d, d, true, maximised);
    DrawRow(graphics, rows[_ROW_LEFT], d + menuLeft, d + menuTop, false, maximised);
    DrawRow(graphics, rows[_ROW_RIGHT], windowWidth - menuRight - d, d + menuTop, true, maximised);
}

void MainWindow::PaintTitleBar() {
    if (window == nullptr)
        return;
    RECT bounds;
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const bool maximised = IsMaximised();
    const int d = CaptionTop();
    WindowDc windowDc(window, true);
    HDC dc = windowDc.Get();
    if (dc == nullptr)
        return;
    // A maximised window gets no border strips.
    if (!maximised)
        DrawBorder(dc, width, height);
    const int barHeight = TitleBarHeight(d);
    // A zero or oversized bar height gives an invalid buffer, and then nothing of the bar is
    // painted.
    OffscreenBitmap buffer(width, barHeight);
    if (buffer.IsValid()) {
        // The caption's own background shows where the images are see-through.
        RECT all = {0, 0, width, barHeight};
        FillRect(buffer.Dc(), &all, GetSysColorBrush(COLOR_ACTIVECAPTION));
        ComposeTitleBar(buffer.Dc(), width, d, maximised);
        // The copy skips the border strips just drawn. For example, with width 800, barHeight 40
        // and e = 3, a 794x37 block is copied at (3, 3).
        const int e = maximised ? 0 : borderWidth;
        BitBlt(dc, e, e, width - 2 * e, barHeight - e, buffer.Dc(), e, e, SRCCOPY);
    }
}

void MainWindow::PaintLogo(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    if (dc == nullptr)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    // The client area is cleared to white before the logo is centred. For example, a 200x100 logo
    // in an 800x600 client lands at (300, 250).
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    Gdiplus::Bitmap* image = Image(logo);
    if (image != nullptr) {
        Gdiplus::Graphics graphics(dc);
        DrawAtOwnSize(graphics, image, client.right / 2 - ImageWidth(image) / 2,
                      client.bottom / 2 - ImageHeight(image) / 2);
    }
    EndPaint(hwnd, &paint);
}

} // namespace Volux
