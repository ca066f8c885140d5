/*
 * Checks the pure layout helpers behind frame windows against tables of cases, each row run
 * through one helper with its inputs streamed into the failure message. The helpers cover point
 * containment, clamping of script rectangles, styles and looks chosen by type or state, label
 * formats and colour order, progress bar split and figure, and region byte validation.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ui/FrameLayout.h"

namespace Volux {
namespace {

// Strict means a point on any edge is outside, so x 10 and 40 and y 20 and 60 all fail, while
// 11..39 and 21..59 pass.
TEST(FrameLayout, ContainmentIsStrictOnEveryEdge) {
    const Rect button = MakeFrameRect(10, 20, 30, 40);  // right 40, bottom 60
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {
        {11, 21, true}, {39, 59, true}, {25, 40, true},
        {10, 30, false}, {40, 30, false}, {25, 20, false}, {25, 60, false}, {9, 30, false}, {41, 61, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrictlyContains(button, c.x, c.y), c.inside) << c.x << "," << c.y;
    // A button without size contains nothing.
    EXPECT_FALSE(StrictlyContains(MakeFrameRect(5, 5, 0, 0), 5, 5));
}

// Position and size become edges: {1, 2, 3, 4} gives right 1 + 3 = 4 and bottom 2 + 4 = 6.
// Negative sizes become zero extents, and positions and extents are capped at _FRAME_MAX_POSITION
// and _FRAME_MAX_EXTENT.
TEST(FrameLayout, ScriptSizesAndPositionsAreClampedToWhatWindowsTake) {
    struct Case {
        int x, y, width, height;
        Rect expected;
    } cases[] = {
        {1, 2, 3, 4, {1, 2, 4, 6}},
        {0, 0, -5, -1, {0, 0, 0, 0}},
        {0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 10, {_FRAME_MAX_POSITION, -_FRAME_MAX_POSITION,
                                                   _FRAME_MAX_POSITION + _FRAME_MAX_EXTENT, -_FRAME_MAX_POSITION + 10}},
    };
    for (const Case& c : cases) {
        Rect r = MakeFrameRect(c.x, c.y, c.width, c.height);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(FrameLayout, StylesByWindowType) {
    struct Case {
        int type;
        uint32_t style, extended;
    } cases[] = {
        {0, 0x800A0000u, 0}, {1, 0x800A0000u, 0}, {2, 0x80000000u, 0x80u}, {3, 0, 0}, {-1, 0, 0},
    };
    for (const Case& c : cases) {
        FrameStyles styles = FrameStylesForType(c.type);
        EXPECT_EQ(styles.style, c.style) << c.type;
        EXPECT_EQ(styles.extendedStyle, c.extended) << c.type;
    }
}

// A hover or down look is used only when its flag is set, so state 1 without hover, state 2
// without down, and an unknown state such as 7 all give the up look.
TEST(FrameLayout, ButtonLooksFallBackToUp) {
    struct Case {
        int state;
        bool hover, down;
        ButtonLook look;
    } cases[] = {
        {0, true, true, _LOOK_UP},      {1, true, true, _LOOK_HOVER}, {2, true, true, _LOOK_DOWN},
        {1, false, true, _LOOK_UP},     {2, true, false, _LOOK_UP},   {7, true, true, _LOOK_UP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonLookFor(c.state, c.hover, c.down), c.look) << c.state << c.hover << c.down;
}

TEST(FrameLayout, LabelFormatsAndColours) {
    EXPECT_EQ(LabelTextFormat(0), 0x10u);
    EXPECT_EQ(LabelTextFormat(1), 0x11u);
    EXPECT_EQ(LabelTextFormat(2), 0x12u);
    EXPECT_EQ(LabelTextFormat(3), 0x10u);  // three or more is left
    EXPECT_EQ(LabelTextFormat(-1), 0x10u);
    // The red and blue bytes swap places, so 0x112233 becomes 0x332211, and the top byte never
    // survives.
    EXPECT_EQ(ColourRefFromRgb(0x112233), 0x332211u);
    EXPECT_EQ(ColourRefFromRgb(int(0xFF112233u)), 0x332211u);  // no alpha reaches a COLORREF
}

// The split is width × progress with progress held to 0..1, and a width of zero or below gives 0.
// For 0.995 × 200 the split truncates to 199, while the figure rounds the same value to 100%.
// Figures are right-aligned in four characters.
TEST(FrameLayout, ProgressSplitsAndFigures) {
    struct Case {
        int width;
        float progress;
        int split;
        const char16_t* figure;
    } cases[] = {
        {100, 0.5f, 50, u" 50%"}, {100, 0.0f, 0, u"  0%"},   {100, 1.0f, 100, u"100%"},
        {100, 1.5f, 100, u"100%"}, {100, -2.0f, 0, u"  0%"}, {0, 0.5f, 0, u" 50%"},
        {-10, 0.5f, 0, u" 50%"},  {200, 0.995f, 199, u"100%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressSplit(c.width, c.progress), c.split) << c.width << " " << c.progress;
        char16_t figure[16];
        ProgressFigure(c.progress, figure, 16);
        EXPECT_EQ(std::u16string(figure), std::u16string(c.figure)) << c.progress;
    }
    char16_t figure[16];
    // NaN progress still yields a figure, and that figure is 0%.
    ProgressFigure(std::numeric_limits<float>::quiet_NaN(), figure, 16);
    EXPECT_EQ(std::u16string(figure), u"  0%");
}

TEST(FrameLayout, RegionDataIsCheckedAgainstItsBytes) {
    // Header: size 32, type 1, count, byte size, bounds; then 16 bytes per rectangle.
    auto make = [](uint32_t size, uint32_t type, uint32_t count, int rects) {
        // Room for the 32-byte header plus 16 bytes per rectangle, all zero beyond the three words
        // written.
        std::string bytes(32 + 16 * size_t(rects), '\0');
        auto put = [&bytes](size_t at, uint32_t v) {
            // Stores v little-endian, lowest byte first.
            for (int i = 0; i < 4; i++)
                bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
        };
        put(0, size);
        put(4, type);
        put(8, count);
        return bytes;
    };
    // A count of 1 over two rectangles' bytes passes because spare bytes are allowed. 0x10000000 ×
    // 16 reaches 2^32 and must still be refused. The 20-byte slice is shorter than the header.
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {
        {make(32, 1, 2, 2), true},
        {make(32, 1, 1, 2), true},
        {make(32, 1, 0, 0), false},   // empty
        {make(32, 1, 3, 2), false},   // more rectangles than bytes
        {make(32, 1, 0x10000000u, 2), false},
        {make(40, 1, 1, 1), false},   // unknown header size
        {make(32, 2, 1, 1), false},   // not rectangles
        {make(32, 1, 1, 1).substr(0, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRegionData(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes.size();
    // A null pointer is refused whatever length is claimed.
    EXPECT_FALSE(IsRegionData(nullptr, 64));
}

} // namespace
} // namespace Volux
