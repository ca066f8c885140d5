#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "GdiCount.h"
#include "WebTestSupport.h"
#include "ui/LoadingWindow.h"
#include "ui/OffscreenBitmap.h"

namespace Volux {
namespace {

// What the window's events saw.
struct Seen {
    std::vector<HWND> created;
    std::vector<UINT> messages;
    bool agree = true;
};
Seen& Events() {
    static Seen seen;
    return seen;
}
bool RecordCreate(HWND window) {
    Events().created.push_back(window);
    return Events().agree;
}
// Takes the command-word message only.
bool RecordMessage(HWND, UINT message, WPARAM, LPARAM) {
    Events().messages.push_back(message);
    return message == _WM_INVOKE;
}

class LoadingWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Events() = Seen();
        parent = VoluxTest::CreateRecordingParent(60, 60, 400, 300);
        ASSERT_NE(parent, nullptr);
    }
    void TearDown() override {
        for (HWND window : made)
            DestroyWindow(window);
        DestroyWindow(parent);
    }
    HWND Make(const LoadingWindowEvents& events, bool* agreed = nullptr) {
        HWND window = nullptr;
        const bool result = CreateLoadingWindow(parent, 10, 20, 200, 100, u"host", events, window);
        if (agreed != nullptr)
            *agreed = result;
        if (window != nullptr)
            made.push_back(window);
        return window;
    }

    HWND parent = nullptr;
    std::vector<HWND> made;
};

TEST_F(LoadingWindowTest, EachWindowReportsToTheEventsItWasMadeWith) {
    LoadingWindowEvents events;
    events.onCreate = &RecordCreate;
    events.onMessage = &RecordMessage;
    bool agreed = false;
    HWND first = Make(events, &agreed);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(agreed);
    ASSERT_EQ(Events().created.size(), 1u);
    EXPECT_EQ(Events().created[0], first);
    RECT place = {};
    GetWindowRect(first, &place);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, 10);
    EXPECT_EQ(place.top, 20);
    EXPECT_EQ(place.right - place.left, 200);

    // A window made without events answers as the default procedure and reports nothing.
    HWND plain = Make(LoadingWindowEvents(), &agreed);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(agreed);
    Events().messages.clear();
    EXPECT_EQ(SendMessageW(plain, _WM_INVOKE, 0, 0), 0);
    EXPECT_TRUE(Events().messages.empty());

    // The first window still has its own.
    EXPECT_EQ(SendMessageW(first, _WM_INVOKE, 0, 0), 0);
    ASSERT_EQ(Events().messages.size(), 1u);
    EXPECT_EQ(Events().messages[0], _WM_INVOKE);

    // A refusal of onCreate fails the creation; the window stays for its owner to destroy.
    Events().agree = false;
    HWND refused = Make(events, &agreed);
    EXPECT_NE(refused, nullptr);
    EXPECT_FALSE(agreed);
    EXPECT_TRUE(IsWindow(refused));
}

// The owner's loop ends and the window goes the default way.
TEST_F(LoadingWindowTest, CloseNotTakenByTheOwnerEndsTheMessageLoop) {
    LoadingWindowEvents events;
    events.onMessage = &RecordMessage;
    HWND window = Make(events);
    ASSERT_NE(window, nullptr);
    MSG message = {};
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(LoadingWindowTest, TheScreenDrawsTheAnimationCentredOnADarkFill) {
    LoadingScreen screen;
    screen.Load(u"up.png");  // a still 4 x 4 red image: one frame
    ASSERT_TRUE(screen.HasAnimation());
    OffscreenBitmap bitmap(64, 64);
    ASSERT_TRUE(bitmap.IsValid());
    screen.Draw(bitmap.Dc(), 64, 64, 0.0f, false, nullptr);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF111111u);
    EXPECT_EQ(bitmap.Pixel(63, 63), 0xFF111111u);
    // The image covers 30..33 both ways; the figure, centred over it, may hide some of it.
    int red = 0;
    for (int y = 30; y < 34; y++) {
        for (int x = 30; x < 34; x++)
            red += bitmap.Pixel(x, y) == 0xFFFF0000u ? 1 : 0;
    }
    EXPECT_GT(red, 0);
}

// One whole life of a host window with the loading screen painted into it.
TEST_F(LoadingWindowTest, AHostWindowWithItsScreenLeavesNoGdiObjectsBehind) {
    const long left = VoluxTest::GdiObjectsLeftBy([this] {
        HWND window = nullptr;
        ASSERT_TRUE(CreateLoadingWindow(parent, 0, 0, 200, 100, u"", LoadingWindowEvents(), window));
        LoadingScreen screen;
        screen.Load(u"up.png");
        screen.Paint(window, 0.5f, true, u"Failed");
        screen.Advance(100);
        screen.Paint(window, 0.5f, true, u"Failed");
        screen.Release();
        DestroyWindow(window);
    });
    if (left < 0)
        GTEST_SKIP() << "this system does not count GDI objects";
    EXPECT_EQ(left, 0);
}

} // namespace
} // namespace Volux
