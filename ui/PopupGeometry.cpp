/*
 * Turns window size, border, caption-image and close-button metrics into popup frame rectangles,
 * the reshaped client area and a clamped position. It is plain arithmetic with no shared state, so
 * painting, WM_NCCALCSIZE and move handling can each call it with current metrics, in any order.
 */
#include "ui/PopupGeometry.h"

namespace Volux {

CaptionLayout LayoutCaption(int windowWidth, int windowHeight, int border, int imageHeight, int titleBarHeight,
                            int closeWidth, int closeHeight, int closeTop, int closeRight) {
    const int w = windowWidth;
    const int h = windowHeight;
    const int b = border;
    CaptionLayout layout = {};
    layout.strips[0] = Rect{0, 0, w, b};
    layout.strips[1] = Rect{0, 0, b, h};
    layout.strips[2] = Rect{w - b, 0, w, h};
    layout.strips[3] = Rect{0, h - b, w, h};
    if (imageHeight >= 0)
        layout.captionHeight = imageHeight;
    else
        layout.captionHeight = titleBarHeight > 0 ? titleBarHeight : _DEFAULT_CAPTION_HEIGHT;
    // The title box starts 8 pixels in and 4 down from the border and ends at the caption's
    // bottom; for example, border 3 and caption 27 give top 7 and bottom 30.
    layout.text = Rect{b + 8, b + 4, w - 2 * b, b + layout.captionHeight};
    if (closeWidth > 0 && closeHeight > 0) {
        // The close button is anchored at the right: closeRight is measured from the inner edge of
        // the right border and closeTop from the inner edge of the top one. For example, w 400, b
        // 3, closeRight 5 and width 20 give left 372 and right 392.
        const int right = w - closeRight - b;
        const int top = b + closeTop;
        layout.close = Rect{right - closeWidth, top, right, top + closeHeight};
    }
    return layout;
}

Rect AdjustPopupClient(Rect proposed, int dialogFrameX, int dialogFrameY, int border, bool hasCaption,
                       int imageHeight, int captionHeight) {
    // d is how much wider the system frame is than the drawn border. Growing the left, right and
    // bottom by d leaves only the drawn border once the system cuts its frame.
    const int d = dialogFrameX - border;
    proposed.left -= d;
    proposed.right += d;
    proposed.bottom += d;
    if (hasCaption)
        proposed.top += border + imageHeight - captionHeight - dialogFrameY;
    return proposed;
}

POINT ClampInsideParent(int x, int y, int width, int height, const Rect& parent, bool parentMaximised) {
    const int g = parentMaximised ? _POPUP_MAXIMISED_MARGIN : 0;
    // For example, a parent spanning 0 to 800 with width 300 and x 700 gives x 500; with the
    // parent maximised, the margin of 10 gives 490.
    if (x > parent.right - width - g)
        x = parent.right - width - g;
    if (x < parent.left + g)
        x = parent.left + g;
    if (y > parent.bottom - height - g)
        y = parent.bottom - height - g;
    // The top limit adds the clearance on top of the margin, so with a maximised parent the top
    // stays 60 pixels below the parent's top.
    if (y < parent.top + g + _POPUP_TOP_CLEARANCE)
        y = parent.top + g + _POPUP_TOP_CLEARANCE;
    return POINT{x, y};
}

} // namespace Volux
