/*
 * Checks the plain rectangle arithmetic behind popup pages: keeping a kind-four popup inside its
 * parent, choosing the caption height, placing the border strips and the close button, adjusting
 * the proposed client area, and hit testing the close rectangle. Each test is a table of inputs
 * with the numbers the functions must give.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/PopupGeometry.h"

namespace Volux {
namespace {

bool SameRect(const Rect& a, const Rect& b) { return a == b; }

TEST(PopupGeometryTest, KindFourPopupStaysInsideItsParent) {
    // With an 800 x 600 parent and a 200 x 250 popup, the far limits are x 900 - 200 = 700 and y
    // 650 - 250 = 400, and the top limit is 50 + 50 = 100; maximised adds 10 more on every side,
    // e.g. 700 - 10 = 690 and 100 + 10 = 110.
    const Rect parent = {100, 50, 900, 650};  // 800 x 600
    struct Case {
        const char* name;
        bool maximised;
        int x, y;
        int keptX, keptY;
    } cases[] = {
        {"inside stays", false, 300, 200, 300, 200},
        {"left edge", false, 20, 200, 100, 200},
        {"right edge", false, 800, 200, 700, 200},
        {"top keeps the clearance", false, 300, 60, 300, 100},
        {"bottom edge", false, 300, 600, 300, 400},
        {"maximised left margin", true, 20, 200, 110, 200},
        {"maximised right margin", true, 800, 200, 690, 200},
        {"maximised top margin and clearance", true, 300, 0, 300, 110},
        {"maximised bottom margin", true, 300, 600, 300, 390},
        {"maximised corner", true, 5000, -5000, 690, 110},
    };
    for (const Case& c : cases) {
        POINT kept = ClampInsideParent(c.x, c.y, 200, 250, parent, c.maximised);
        EXPECT_EQ(kept.x, c.keptX) << c.name;
        EXPECT_EQ(kept.y, c.keptY) << c.name;
    }
    // A popup larger than its parent keeps its caption corner inside.
    POINT kept = ClampInsideParent(500, 500, 1000, 900, parent, false);
    // At 1000 x 900 the far limits fall below the near ones (900 - 1000 = -100), and the result
    // 100, 100 shows the left and top limits win.
    EXPECT_EQ(kept.x, 100);
    EXPECT_EQ(kept.y, 100);
}

TEST(PopupGeometryTest, CaptionHeightComesFromImageThenSystemCaptionThenDefault) {
    struct Case {
        // An image height of 0 is kept as a zero caption; only a negative one falls back to the
        // title bar height, and a title bar height of zero or less falls back to 27.
        int imageHeight, titleBarHeight, captionHeight;
    } cases[] = {{30, 20, 30}, {0, 20, 0}, {-1, 20, 20}, {-1, 0, 27}, {-1, -3, 27}};
    for (const Case& c : cases) {
        CaptionLayout layout = LayoutCaption(300, 200, 3, c.imageHeight, c.titleBarHeight, 0, 0, 0, 0);
        EXPECT_EQ(layout.captionHeight, c.captionHeight) << c.imageHeight << " " << c.titleBarHeight;
        // Only the text's bottom changes from case to case: the border 3 plus the chosen height,
        // e.g. 3 + 30 = 33.
        EXPECT_TRUE(SameRect(layout.text, Rect{11, 7, 294, 3 + c.captionHeight}));
    }
}

TEST(PopupGeometryTest, BorderStripsAndCloseButtonPlacement) {
    // The expected rectangle shows the last four arguments are close width 16, height 12, top 5
    // and right 7: right 300 - 7 - 3 = 290, left 290 - 16 = 274, top 3 + 5 = 8, bottom 8 + 12 =
    // 20.
    CaptionLayout layout = LayoutCaption(300, 200, 3, 24, 20, 16, 12, 5, 7);
    EXPECT_TRUE(SameRect(layout.strips[0], Rect{0, 0, 300, 3}));
    EXPECT_TRUE(SameRect(layout.strips[1], Rect{0, 0, 3, 200}));
    EXPECT_TRUE(SameRect(layout.strips[2], Rect{297, 0, 300, 200}));
    EXPECT_TRUE(SameRect(layout.strips[3], Rect{0, 197, 300, 200}));
    // Right edge at w - closeRight - b, top at b + closeTop, the image's own size.
    EXPECT_TRUE(SameRect(layout.close, Rect{274, 8, 290, 20}));
    CaptionLayout without = LayoutCaption(300, 200, 3, 24, 20, 0, 0, 5, 7);
    EXPECT_TRUE(SameRect(without.close, Rect{0, 0, 0, 0}));
}

TEST(PopupGeometryTest, ClientAreaAdjustment) {
    const Rect proposed = {100, 100, 500, 400};
    struct Case {
        const char* name;
        int border;
        bool hasCaption;
        int imageHeight, captionHeight;
        Rect adjusted;
    } cases[] = {
        {"system border, caption image", 3, true, 30, 20, {100, 110, 500, 400}},
        {"thin border", 1, true, 30, 20, {98, 108, 502, 402}},
        {"no image: the caption goes", 3, true, 0, 20, {100, 80, 500, 400}},
        {"no caption: top unchanged", 1, false, 30, 20, {98, 100, 502, 402}},
    };
    // The sides and bottom move out by 3 minus the border (2 for border 1). With a caption the top
    // moves by imageHeight - captionHeight (+10, or -20 with no image); without one the top stays
    // where it was proposed.
    for (const Case& c : cases)
        EXPECT_TRUE(SameRect(AdjustPopupClient(proposed, 3, 3, c.border, c.hasCaption, c.imageHeight, c.captionHeight),
                             c.adjusted))
            << c.name;
}

TEST(PopupGeometryTest, CloseRectangleHitsOnlyStrictlyInside) {
    const Rect close = {10, 20, 30, 40};
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{20, 30, true}, {11, 21, true}, {10, 30, false}, {30, 30, false},
                 {20, 20, false}, {20, 40, false}, {0, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(StrictlyContains(close, c.x, c.y), c.inside) << c.x << "," << c.y;
    // An empty rectangle contains no point, not even its own corner.
    EXPECT_FALSE(StrictlyContains(Rect{0, 0, 0, 0}, 0, 0));
}

} // namespace
} // namespace Volux
