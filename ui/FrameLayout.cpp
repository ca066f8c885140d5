/*
 * Pure helpers that turn script numbers into window geometry, style bits, colours, progress
 * figures and text formats, and that check region bytes before they reach the system. Nothing here
 * touches a window: each function maps its inputs to a value, so the window code and the painter
 * get the same answers.
 */
#include "ui/FrameLayout.h"

#include "Common/LittleEndian.h"
#include "Common/StringFormatter.h"

namespace Volux {

namespace {
constexpr uint32_t _WS_POPUP = 0x80000000u;
constexpr uint32_t _WS_SYSMENU = 0x00080000u;
constexpr uint32_t _WS_MINIMIZEBOX = 0x00020000u;
constexpr uint32_t _WS_EX_TOOLWINDOW = 0x00000080u;
constexpr uint32_t _DT_WORDBREAK = 0x10u;
} // namespace

// Clamps to plus or minus _FRAME_MAX_POSITION: 40000 becomes 30000, and -50000 becomes -30000.
int ClampFramePosition(int value) {
    return value < -_FRAME_MAX_POSITION ? -_FRAME_MAX_POSITION : value > _FRAME_MAX_POSITION ? _FRAME_MAX_POSITION : value;
}

int ClampFrameExtent(int value) { return value < 0 ? 0 : value > _FRAME_MAX_EXTENT ? _FRAME_MAX_EXTENT : value; }

// Only the corner and the extents are clamped, not the far edges: x 29000 with width 8192 gives
// right 37192.
Rect MakeFrameRect(int x, int y, int width, int height) {
    int left = ClampFramePosition(x);
    int top = ClampFramePosition(y);
    return Rect{left, top, left + ClampFrameExtent(width), top + ClampFrameExtent(height)};
}

FrameStyles FrameStylesForType(int type) {
    if (type == 0 || type == 1)
        return FrameStyles{_WS_POPUP | _WS_SYSMENU | _WS_MINIMIZEBOX, 0};
    if (type == 2)
        return FrameStyles{_WS_POPUP, _WS_EX_TOOLWINDOW};
    return FrameStyles{0, 0};
}

ButtonLook ButtonLookFor(int state, bool hasHover, bool hasDown) {
    if (state == 1 && hasHover)
        return _LOOK_HOVER;
    if (state == 2 && hasDown)
        return _LOOK_DOWN;
    return _LOOK_UP;
}

uint32_t LabelTextFormat(int alignment) {
    // DT_LEFT 0, DT_CENTER 1, DT_RIGHT 2.
    uint32_t format = alignment == 1 || alignment == 2 ? uint32_t(alignment) : 0u;
    return format | _DT_WORDBREAK;
}

// Swaps the red and blue bytes and drops the top byte: 0x123456 becomes 0x563412.
uint32_t ColourRefFromRgb(int rgb) {
    uint32_t value = uint32_t(rgb);
    return ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
}

namespace {
float ClampProgress(float progress) {
    // NaN fails both comparisons and counts as no progress.
    if (!(progress > 0.0f))
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}
} // namespace

// Truncates toward zero: width 200 at progress 0.374 gives 74.8, so the split is at 74.
int ProgressSplit(int width, float progress) {
    if (width <= 0)
        return 0;
    return int(float(width) * ClampProgress(progress));
}

void ProgressFigure(float progress, char16_t* text, int capacity) {
    if (text == nullptr || capacity <= 0)
        return;
    FormatBuffer(text, capacity, u"%3.0f%%", double(ClampProgress(progress)) * 100.0);
}

// Reads the header's size, type and count little-endian at offsets 0, 4 and 8; the rest of the
// header is not looked at.
bool IsRegionData(const void* bytes, size_t size) {
    constexpr size_t _HEADER = 32;  // RGNDATAHEADER
    constexpr size_t _RECT = 16;
    constexpr _dword _RECTANGLES = 1;  // RDH_RECTANGLES
    if (bytes == nullptr || size < _HEADER)
        return false;
    const auto* p = static_cast<const _byte*>(bytes);
    if (ReadU32LE(p) != _HEADER || ReadU32LE(p + 4) != _RECTANGLES)
        return false;
    const _dword count = ReadU32LE(p + 8);
    // The count must fit in the bytes after the header: 64 bytes leave room for (64 - 32) / 16 = 2
    // rectangles.
    return count > 0 && count <= (size - _HEADER) / _RECT;
}

} // namespace Volux
