// The one rectangle of the window code: frame elements, title-bar buttons, popup captions and
// hit tests all use it. Plain data without the Windows headers, so the layouts that produce it
// are checked on any system; the window code converts at the system call (see WindowKit.h).
#pragma once

namespace Volux {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;   // x + width
    int bottom = 0;  // y + height
};

// Every containment test of the windows is strict: a point on the border is outside, so an
// empty rectangle contains nothing.
inline bool StrictlyContains(const Rect& rect, int x, int y) {
    return rect.left < x && x < rect.right && rect.top < y && y < rect.bottom;
}

inline bool operator==(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

} // namespace Volux
