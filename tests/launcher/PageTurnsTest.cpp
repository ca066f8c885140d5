/*
 * Tests the page-turn functions. EndPageTurn puts the game page back on the frame, resets the
 * custom title-bar texts and drops the im and video pages. ReleasePages frees each page once, and
 * OpenRequestedPages opens the pages the launcher state asked for. The fixture builds the game
 * frame and the main window, places a fake game page in the main window and sets two more fakes as
 * imPage and videoPage. All three share one fake document, and TearDown hands everything to
 * ShutDown.
 */
#include <gtest/gtest.h>

#include "FakePage.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/PageTurns.h"
#include "launcher/StartUp.h"
#include "ui/FrameWindow.h"

namespace Volux {
namespace {

// The frame mode after a game turn: the game page sits in the main window, the popups exist.
class PageTurnsTest : public testing::Test {
protected:
    void SetUp() override {
        state.mcType = 1;
        state.width = 400;
        state.height = 300;
        ASSERT_TRUE(CreateGameFrame(state));
        ASSERT_TRUE(EnsureMainWindow(state));
        page = VoluxTest::MakeFakePage(state.mainWindowRecord.window, document);
        ASSERT_NE(page, nullptr);
        AddGamePage(state.pages, page);
        // imPage is made with no parent window and videoPage inside the main window; each turn end
        // is expected to leave both null.
        state.imPage = VoluxTest::MakeFakePage(nullptr, document, 3);
        state.videoPage = VoluxTest::MakeFakePage(state.mainWindowRecord.window, document, 4);
    }
    void TearDown() override { ShutDown(state); }

    LauncherState state;
    VoluxTest::FakePageDocument document;
    WebWindow* page = nullptr;
};

TEST_F(PageTurnsTest, TheGamePageReturnsToTheFrameByTheFramesShape) {
    struct Case {
        const char16_t* region;
        bool child;
    } cases[] = {{u"", false}, {u"FRAME_REGION.BIN", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child ? "region" : "no region");
        FrameWindow* frame = state.frames[0];
        frame->region = c.region;
        // Both are reset each round so the second case starts from the main window again, not from
        // where the first case left the page.
        frame->attachedWindow = nullptr;
        SetParent(page->window, state.mainWindowRecord.window);
        EndPageTurn(state);
        const LONG_PTR style = GetWindowLongPtrW(page->window, GWL_STYLE);
        const LONG_PTR extended = GetWindowLongPtrW(page->window, GWL_EXSTYLE);
        if (c.child) {
            EXPECT_EQ(GetParent(page->window), frame->window);
            EXPECT_EQ(style & (WS_CHILD | WS_POPUP), LONG_PTR(WS_CHILD));
            EXPECT_EQ(extended & WS_EX_TOOLWINDOW, 0);
            EXPECT_EQ(frame->attachedWindow, nullptr);
        } else {
            // A popup has no parent window, so its GA_PARENT ancestor is the desktop window.
            EXPECT_EQ(GetAncestor(page->window, GA_PARENT), GetDesktopWindow());
            EXPECT_EQ(style & (WS_CHILD | WS_POPUP), LONG_PTR(WS_POPUP));
            EXPECT_EQ(extended & WS_EX_TOOLWINDOW, LONG_PTR(WS_EX_TOOLWINDOW));
            EXPECT_EQ(frame->attachedWindow, page->window);
        }
        EXPECT_EQ(state.imPage, nullptr);
        EXPECT_EQ(state.videoPage, nullptr);
    }
}

TEST_F(PageTurnsTest, CustomEntriesGetTheirTurnStartTexts) {
    MainWindow& main = state.mainWindowRecord;
    // All four ids start with "changed"; after the turn 1010 takes vipMenuText and the other three
    // are emptied.
    for (int id : {1010, 1011, 1012, 1013}) {
        TitleBarButton button;
        button.id = id;
        button.text = u"changed";
        main.AddButton(_ROW_RIGHT, std::move(button));
    }
    state.vipMenuText = u"VIP";
    EndPageTurn(state);
    EXPECT_EQ(main.FindButton(1010)->text, u"VIP");
    for (int id : {1011, 1012, 1013})
        EXPECT_TRUE(main.FindButton(id)->text.IsEmpty()) << id;
}

TEST_F(PageTurnsTest, ReleasingTakesEveryPageOnce) {
    // The game page is both listed and gamePage: it must go exactly once.
    state.gamePage = page;
    HWND window = page->window;
    ReleasePages(state);
    // IsWindow turning false shows the shared page's window was destroyed.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(state.pages.Count(), 0u);
    EXPECT_EQ(state.gamePage, nullptr);
    EXPECT_EQ(state.imPage, nullptr);
    EXPECT_EQ(state.videoPage, nullptr);
}

// The pages addWebWindow asked for are made in every mode; only in the frame mode do they
// carry the game (id -1). Elsewhere the game page stays the one the main window makes.
TEST_F(PageTurnsTest, RequestedPagesAreMadeInEveryModeButCarryTheGameOnlyInTheFrameMode) {
    for (int mode : {0, 2, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        // Modes run 0, 2, then 1; releasing first empties the previous round's pages so each round
        // counts exactly its two requests.
        ReleasePages(state);
        state.mcType = mode;
        state.pageRequests.Clear();
        PageRequest request;
        request.slot = 0;
        request.width = 100;
        request.height = 80;
        request.url = u"http://frame.example/one";
        state.pageRequests.Append(request);
        request.url = u"http://frame.example/two";
        state.pageRequests.Append(request);
        state.firstPageURL = u"http://frame.example/two";
        OpenRequestedPages(state);
        ASSERT_EQ(state.pages.Count(), 2u);
        for (_dword i = 0; i < state.pages.Count(); i++) {
            EXPECT_NE(state.pages[i].page, nullptr);
            // Id -1 marks a page as the game page, which is what FindGamePage looks for.
            EXPECT_EQ(state.pages[i].id, mode == 1 ? -1 : _PAGE_ID_ON_FRAME);
        }
        EXPECT_EQ(FindGamePage(state.pages) != nullptr, mode == 1);
    }
}

} // namespace
} // namespace Volux
