#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <string>
#include <vector>

#include "FakePage.h"
#include "MainWindowFixture.h"
#include "Support/LogCapture.h"
#include "launcher/Frames.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/PageEvents.h"
#include "launcher/PageTurns.h"
#include "launcher/StartUp.h"

using VoluxTest::QuitPosted;

namespace Volux {

namespace {

// The frame mode with its game frame shown and the frame page listed with id -1; the page's
// document is a fake that reports the addresses the test walks through.
class PageEventsTest : public testing::Test {
protected:
    void SetUp() override {
        state.frameURLs.Append(WString(u"http://frame.example/"));
        state.quietURLs.Append(WString(u"http://cdn.example/play"));
        state.quietURLs.Append(WString(u"http://frame.example/play"));
        state.mcType = 1;
        ASSERT_TRUE(CreateGameFrame(state));
        page = VoluxTest::MakeFakePage(state.frames[0]->window, document);
        ASSERT_NE(page, nullptr);
        AddGamePage(state.pages, page);
    }
    void TearDown() override {
        ShutDown(state);
        QuitPosted();
    }
    void Visit(const char16_t* address) {
        document.location = address;
        OnPageNavigateComplete(*page);
    }

    LauncherState state;
    VoluxTest::FakePageDocument document;
    WebWindow* page = nullptr;
};

TEST_F(PageEventsTest, TheGamePageLeavesTheFrameWhenItsAddressIsFound) {
    struct Step {
        const char16_t* address;
        bool found;  // "Found game url" logged for this step
        bool leaves; // the page becomes the game page and the frame's loop ends
    } steps[] = {
        {u"http://frame.example/login", false, false},
        {u"http://frame.example/play", true, false},  // a frame address stays in the frame
        {u"http://frame.example/play", false, false},  // the same address again: nothing new
        {u"http://cdn.example/news", false, false},
        {u"http://cdn.example/play?w=1024&h=768", true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(WString(step.address).Length(), '.'));
        VoluxTest::LogCapture log;
        Visit(step.address);
        EXPECT_NE(log.trace.find(u"[MC] Preload page at: "), std::u16string::npos);
        EXPECT_EQ(log.trace.find(u"[MC] Found game url, ") != std::u16string::npos, step.found);
        EXPECT_EQ(QuitPosted(), step.leaves);
        EXPECT_EQ(state.gamePage == page, step.leaves);
        EXPECT_EQ(state.lastPageURL, step.address);
    }
    EXPECT_EQ(state.gameShown, 1);
    EXPECT_EQ(state.gameStage, 1);
    EXPECT_EQ(state.loadingWidth, 1024);
    EXPECT_EQ(state.loadingHeight, 768);
    EXPECT_FALSE(IsWindowVisible(page->window));
}

TEST_F(PageEventsTest, AShownMainWindowOrTheWebModeKeepsThePageWhereItIs) {
    ASSERT_TRUE(EnsureMainWindow(state));
    ShowWindow(state.mainWindowRecord.window, SW_SHOW);
    Visit(u"http://cdn.example/play");
    EXPECT_EQ(state.gamePage, nullptr);
    EXPECT_FALSE(QuitPosted());

    ShowWindow(state.mainWindowRecord.window, SW_HIDE);
    state.mcType = 0;
    Visit(u"http://cdn.example/play?again");
    EXPECT_EQ(state.gamePage, nullptr);
    EXPECT_FALSE(QuitPosted());
}

TEST_F(PageEventsTest, BackgroundPagesHideWhenTheirDocumentCompletes) {
    VoluxTest::FakePageDocument otherDocument;
    otherDocument.location = u"http://news.example/";
    WebWindow* other = VoluxTest::MakeFakePage(state.frames[0]->window, otherDocument);
    ASSERT_NE(other, nullptr);
    PageEntry entry;
    entry.id = 7;
    entry.page = other;
    state.pages.Append(entry);
    ShowWindow(other->window, SW_SHOW);
    ShowWindow(page->window, SW_SHOW);

    VoluxTest::LogCapture log;
    OnPageDocumentComplete(*other);
    OnPageDocumentComplete(*page);  // the game page stays
    EXPECT_NE(log.trace.find(u"[MC] Onload called: http://news.example/"), std::u16string::npos);
    // The frame itself is hidden: the pages' own visibility is what counts.
    EXPECT_EQ(GetWindowLongPtrW(other->window, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_NE(GetWindowLongPtrW(page->window, GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(PageEventsTest, LocationSwitchIntoAndOutOfFrameAddresses) {
    struct Case {
        int mcTypeBefore;
        const char16_t* address;
        bool restart;
        int mcTypeAfter;
        bool frameLine;
    } cases[] = {
        {0, u"http://frame.example/lobby", false, 1, true},
        {1, u"http://cdn.example/play", false, 0, false},
        {1, u"http://frame.example/lobby", true, 1, true},
        {0, u"http://frame.example.evil.net/lobby", true, 0, false},  // a look-alike host
        {0, u"HTTP://FRAME.EXAMPLE/lobby", false, 1, true},  // scheme and host in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        state.mcType = c.mcTypeBefore;
        state.gameStage = 2;
        state.refreshing = 1;
        VoluxTest::LogCapture log;
        WebWindow* before = FindGamePage(state.pages);
        ASSERT_NE(before, nullptr);
        HWND parentBefore = GetParent(before->window);
        SwitchLocation(state, c.address, c.restart);
        WebWindow* after = FindGamePage(state.pages);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(state.mcType, c.mcTypeAfter);
        EXPECT_EQ(log.trace.find(u"[MC] Switching to frame url ") != std::u16string::npos, c.frameLine);
        EXPECT_EQ(state.gameStage, c.frameLine ? 0 : 2);
        EXPECT_EQ(state.refreshing, c.frameLine ? 0 : 1);
        if (c.restart) {
            // A new page in the old one's place, with the launcher's events, sent to the address.
            EXPECT_EQ(GetParent(after->window), parentBefore);
            EXPECT_EQ(after->events.onNavigateComplete, &OnPageNavigateComplete);
            EXPECT_EQ(state.pages.Count(), 1u);
            // The new page has its host's document, not the fake: the address is asked of it.
            after->document = &document;
            page = after;
        } else {
            EXPECT_EQ(after, before);
            EXPECT_EQ(document.location, c.address);
        }
    }
}

LauncherState* sSwitching = nullptr;
void SwitchWithRestart(WebWindow&) { SwitchLocation(*sSwitching, u"http://frame.example/again", true); }

// The page's own navigate-complete may replace it: the window procedure that delivered the event
// must not touch the page afterwards, and the new page takes its place.
TEST_F(PageEventsTest, ARestartFromThePagesOwnEventReplacesIt) {
    sSwitching = &state;
    page->events.onNavigateComplete = &SwitchWithRestart;
    HWND old = page->window;
    SendMessageW(old, _WM_NAVIGATE_COMPLETE, 0, 0);
    EXPECT_FALSE(IsWindow(old));
    WebWindow* after = FindGamePage(state.pages);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->window, nullptr);
    EXPECT_EQ(state.pages.Count(), 1u);
    EXPECT_EQ(state.mcType, 1);
    page = after;
}

// Over a layered game frame the page floats as a window of its own, with no parent window; a
// restart still makes its successor where it was, in the frame it belongs to.
TEST_F(PageEventsTest, ARestartOfAPageFloatingOverTheFrameKeepsAGamePage) {
    AttachToGameFrame(*page, *state.frames[0]);
    ASSERT_EQ(GetParent(page->window), nullptr);
    MoveWindow(page->window, 30, 40, 200, 150, FALSE);
    SwitchLocation(state, u"http://frame.example/again", true);
    WebWindow* after = FindGamePage(state.pages);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->window, nullptr);
    EXPECT_EQ(after->parent, state.frames[0]->window);
    EXPECT_EQ(after->width, 200);
    EXPECT_EQ(after->height, 150);
    EXPECT_EQ(state.frames[0]->attachedWindow, nullptr);  // not the old, destroyed window
    page = after;
}

// The launcher's pages, and every switch of the game page, go only to web addresses and the
// blank page; anything else is refused with one line and changes nothing.
TEST_F(PageEventsTest, PagesOfTheGameGoOnlyToWebAddresses) {
    InstallPageEvents(state, *page);
    document.location = u"http://frame.example/lobby";
    struct Case {
        const char16_t* address;
        bool allowed;
    } cases[] = {
        {u"http://frame.example/next", true},
        {u"about:blank", true},
        {u"javascript:alert(1)", false},
        {u"file:///c:/windows/win.ini", false},
        {u"res://ieframe.dll/", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        for (UINT message : {_WM_BEFORE_NAVIGATE, _WM_NEW_WINDOW}) {
            VoluxTest::LogCapture log;
            VARIANT_BOOL cancel = VARIANT_FALSE;
            SendMessageW(page->window, message, WPARAM(c.address), LPARAM(&cancel));
            EXPECT_EQ(cancel == VARIANT_TRUE, !c.allowed);
            EXPECT_EQ(log.trace.find(u"refused") != std::u16string::npos, !c.allowed);
        }
        const int mcType = state.mcType;
        VoluxTest::LogCapture log;
        EXPECT_EQ(SwitchLocation(state, c.address, false), c.allowed);
        if (!c.allowed) {
            EXPECT_NE(log.trace.find(u"refused: no web address"), std::u16string::npos);
            EXPECT_EQ(document.location, u"http://frame.example/lobby");
            EXPECT_EQ(state.mcType, mcType);
        }
        document.location = u"http://frame.example/lobby";
    }
}

TEST_F(PageEventsTest, NoGamePageNoSwitch) {
    for (_dword i = 0; i < state.pages.Count(); i++)
        DestroyWebWindow(state.pages[i].page);
    state.pages.Clear();
    VoluxTest::LogCapture log;
    SwitchLocation(state, u"http://frame.example/", false);
    EXPECT_NE(log.trace.find(u"[MC] Switch location to: http://frame.example/, restart 0"), std::u16string::npos);
    EXPECT_EQ(state.mcType, 1);  // unchanged
}

} // namespace
} // namespace Volux
