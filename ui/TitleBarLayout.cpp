/*
 * Turns the main window's flag word, system metrics and button sizes into window styles, client
 * rectangles, hit codes and row placements. Painting and mouse handling pass in the current mode
 * and use the results; nothing keeps state between calls.
 */
#include "ui/TitleBarLayout.h"

namespace Volux {

namespace {
// These are local copies of the window style and hit-test codes, because this file includes no
// Windows header.
constexpr uint32_t _WS_CHILD = 0x40000000u;
constexpr uint32_t _WS_VISIBLE = 0x10000000u;
constexpr uint32_t _WS_POPUP = 0x80000000u;
constexpr uint32_t _WS_CAPTION = 0x00C00000u;
constexpr uint32_t _WS_SYSMENU = 0x00080000u;
constexpr uint32_t _WS_THICKFRAME = 0x00040000u;
constexpr uint32_t _WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t _WS_MAXIMIZEBOX = 0x00010000u;
constexpr uint32_t _WS_EX_TOPMOST = 0x00000008u;
constexpr uint32_t _WS_EX_TOOLWINDOW = 0x00000080u;
constexpr uint32_t _WS_EX_APPWINDOW = 0x00040000u;
constexpr int _HT_CAPTION = 2;
constexpr int _HT_MINBUTTON = 8;
constexpr int _HT_MAXBUTTON = 9;
constexpr int _HT_CLOSE = 20;
} // namespace

bool IsHiddenRect(const Rect& rect) {
    // All four edges must be -100; any other empty rectangle does not count as hidden.
    return rect.left == -100 && rect.top == -100 && rect.right == -100 && rect.bottom == -100;
}

MainWindowStyles MainWindowStylesFor(uint32_t flags, bool customTitleBar) {
    // The defaults are no styles, not a child, and resizable.
    MainWindowStyles result = {0, 0, false, true};
    // A child window returns at once, so none of the other flags apply to it.
    if ((flags & 0x2u) != 0) {
        result.style = _WS_CHILD | _WS_VISIBLE;
        result.child = true;
        return result;
    }
    if ((flags & 0x4u) != 0)
        result.extendedStyle |= _WS_EX_APPWINDOW | _WS_EX_TOOLWINDOW;
    if ((flags & 0x8u) != 0)
        result.extendedStyle |= _WS_EX_TOPMOST;
    // Without flag 0x1 the window is a bare popup. The system menu and maximise box are added only
    // when the system draws the title bar.
    result.style = (flags & 0x1u) != 0 ? _WS_CAPTION : _WS_POPUP;
    if (!customTitleBar) {
        if ((flags & 0x10u) != 0)
            result.style |= _WS_SYSMENU;
        if ((flags & 0x20u) != 0)
            result.style |= _WS_MAXIMIZEBOX;
    }
    // The minimise box is set either way; flag 0x80 only removes the thick frame.
    if ((flags & 0x80u) != 0) {
        result.style |= _WS_MINIMIZEBOX;
        result.resizable = false;
    } else {
        result.style |= _WS_MINIMIZEBOX | _WS_THICKFRAME;
    }
    return result;
}

int CaptionOffset(int borderWidth, int titleHeight, int captionTop, int captionBottom, int frameY) {
    return borderWidth + titleHeight + captionTop - frameY - captionBottom;
}

Rect CustomClientRect(const Rect& proposed, bool maximised, const CaptionMetrics& m) {
    Rect result = proposed;
    if (maximised) {
        // When maximised, the sides and bottom stay as the system cut them; only the top moves, by
        // the frame height plus the caption offset minus the border.
        result.top += m.frameY + m.captionOffset - m.borderWidth;
        return result;
    }
    // Otherwise the sides and bottom grow back by the part of the system frame beyond the drawn
    // border; for example, frame 8 and border 3 widen each by 5.
    const int edge = m.frameX - m.borderWidth;
    result.top += m.captionOffset;
    result.left -= edge;
    result.right += edge;
    result.bottom += edge;
    return result;
}

int CustomCaptionHit(int systemHit) {
    // The system then treats a press on its own buttons, which the custom caption no longer shows,
    // as a press on the caption.
    return systemHit == _HT_MINBUTTON || systemHit == _HT_MAXBUTTON || systemHit == _HT_CLOSE ? _HT_CAPTION : systemHit;
}

bool DoubleClickMaximises(int y, int windowTop, int offset, int menuTop, bool maximised) {
    return !maximised && y <= windowTop + offset + menuTop;
}

void LayoutRow(const RowItem* items, RowPlacement* placements, int count, int x, int y, int spacing, bool rightToLeft,
               bool maximised) {
    // A skipped item leaves x unchanged, so the buttons after it close the gap.
    const uint8_t bit = VisibleBit(maximised);
    for (int i = 0; i < count; i++) {
        const RowItem& item = items[i];
        RowPlacement& place = placements[i];
        const bool drawable = item.imageWidth > 0 || item.textWidth > 0;
        if (!drawable || (item.visibleIn & bit) == 0) {
            place.hit = _HIDDEN_HIT_RECT;
            place.imageX = place.textX = -100;
            continue;
        }
        // The hit rectangle is as tall as the taller of the image and the text.
        const int height = item.imageHeight > item.textHeight ? item.imageHeight : item.textHeight;
        if (!rightToLeft) {
            x += spacing;
            place.imageX = x;
            place.textX = x + item.imageWidth;
            place.hit = Rect{x, y, x + item.imageWidth + item.textWidth, y + height};
            x += item.imageWidth + item.textWidth;
        } else {
            x -= spacing;
            const int right = x;
            x -= item.textWidth;
            place.textX = x;
            x -= item.imageWidth;
            place.imageX = x;
            place.hit = Rect{x, y, right, y + height};
        }
    }
}

int TitleMiddleRepeats(int windowWidth, int offset, int leftWidth, int rightWidth, int middleWidth) {
    if (middleWidth <= 0)
        return 0;
    // There is one more repeat than whole tiles fit, to cover the remainder; for example, span 100
    // and middle 30 give 4. A negative span still draws one.
    const int span = windowWidth - 2 * offset - rightWidth - leftWidth;
    return span < 0 ? 1 : span / middleWidth + 1;
}

uint8_t HoverLook(uint8_t state) { return (state & 0x10u) != 0 ? 2 : 1; }

EntryLook EntryLookFor(uint8_t state, bool hasText, bool hasTextBack, bool hasTextBackHover, bool blinkingOff) {
    EntryLook look;
    const int current = state & 0x0F;
    // Only looks 0 to 2 exist; any other low nibble falls back to look 0.
    const int index = current <= 2 ? current : 0;
    look.image = blinkingOff ? -1 : index;
    if (hasText) {
        // Look 0 is the normal look, so the hover background applies to looks 1 and 2 only.
        if (index != 0 && hasTextBackHover)
            look.textBack = _TEXT_BACK_HOVER;
        else if (hasTextBack)
            look.textBack = _TEXT_BACK_NORMAL;
        look.text = !blinkingOff;
        look.hoverColour = index != 0;
    }
    return look;
}

} // namespace Volux
