/*
 * Tests AskExit, which decides whether the launcher may quit. It reads and sets state.quitState,
 * asks the confirmation function, opens an exit address in the game page, or hands the question to
 * a confirmation frame. SetUp installs Answer as the confirmation function so each question is
 * counted and answered with sAnswer; TearDown removes it and shuts the state down. Answer also
 * records quitState while the box is open and asks again from inside it, and that nested question
 * must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakePage.h"
#include "Support/LogCapture.h"
#include "launcher/ExitQuestion.h"
#include "launcher/Frames.h"
#include "launcher/LauncherScript.h"
#include "launcher/PageEvents.h"
#include "launcher/StartUp.h"

namespace Volux {
namespace {

// These are shared between Answer and the tests. SetUp resets the count and the recorded state,
// and each case sets the answer.
int sAsked = 0;
bool sAnswer = false;
int sQuitStateWhileAsking = -1;
bool Answer(HWND, const char16_t*, const char16_t*) {
    sAsked++;
    // Read from inside the box: when Instance() yields a state, its quitState shows the value
    // AskExit sets while asking.
    if (LauncherState* state = LauncherState::Instance()) {
        sQuitStateWhileAsking = state->quitState;
        // A second question while this one is open (a close arriving inside the box's loop).
        EXPECT_FALSE(AskExit(*state, nullptr, u""));
    }
    return sAnswer;
}

class ExitQuestionTest : public testing::Test {
protected:
    void SetUp() override {
        sAsked = 0;
        sQuitStateWhileAsking = -1;
        SetConfirmFunction(&Answer);
    }
    void TearDown() override {
        SetConfirmFunction(nullptr);
        ShutDown(state);
    }

    LauncherState state;
};

// quitState 1 and 2 answer yes without asking and stay unchanged, while 3 answers no. 0 asks: yes
// sets quitState to 1, and no returns it to 0.
TEST_F(ExitQuestionTest, AnswersByQuitStateAndTheBox) {
    struct Case {
        int quitState;
        bool answer;
        bool yes;
        int asked;
        int quitStateAfter;
    } cases[] = {
        {1, false, true, 0, 1},  // already quitting
        {2, false, true, 0, 2},
        {3, true, false, 0, 3},  // already asking: no
        {0, true, true, 1, 1},
        {0, false, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        sAsked = 0;
        sAnswer = c.answer;
        state.quitState = c.quitState;
        EXPECT_EQ(AskExit(state, nullptr, u""), c.yes);
        EXPECT_EQ(sAsked, c.asked);
        EXPECT_EQ(state.quitState, c.quitStateAfter);
        if (c.asked != 0) {
            // quitState reads 3 while the box is open, which is why the nested AskExit inside
            // Answer gets no.
            EXPECT_EQ(sQuitStateWhileAsking, 3);
        }
    }
}

TEST_F(ExitQuestionTest, AnExitAddressIsOpenedInsteadOfAsking) {
    ASSERT_TRUE(CreateGameFrame(state));
    VoluxTest::FakePageDocument document;
    WebWindow* page = VoluxTest::MakeFakePage(state.frames[0]->window, document);
    ASSERT_NE(page, nullptr);
    AddGamePage(state.pages, page);
    VoluxTest::LogCapture log;
    // With a game page and an exit address, the page is sent there and yes is returned without
    // asking. quitState stays 0 so the launcher keeps running to show that page.
    EXPECT_TRUE(AskExit(state, nullptr, u"http://game.example/bye"));
    EXPECT_EQ(sAsked, 0);
    EXPECT_EQ(document.location, u"http://game.example/bye");
    EXPECT_EQ(state.quitState, 0);
}

TEST_F(ExitQuestionTest, AskedAgainWhileTheExitPageShowsThePlayerLeaves) {
    ASSERT_TRUE(CreateGameFrame(state));
    VoluxTest::FakePageDocument document;
    WebWindow* page = VoluxTest::MakeFakePage(state.frames[0]->window, document);
    ASSERT_NE(page, nullptr);
    AddGamePage(state.pages, page);
    state.exitURL = u"http://game.example/bye";
    VoluxTest::LogCapture log;
    EXPECT_TRUE(AskExit(state, nullptr, state.exitURL));
    EXPECT_EQ(state.quitState, 0);  // the next turn shows the exit page
    // A second close while the exit page is showing quits: quitState becomes 1, and the page is
    // not navigated again.
    EXPECT_TRUE(AskExit(state, nullptr, state.exitURL));
    EXPECT_EQ(state.quitState, 1);
    EXPECT_EQ(document.navigated.size(), 1u);
    EXPECT_EQ(sAsked, 0);

    // Once the game page has gone elsewhere, a close opens the exit page again.
    state.quitState = 0;
    // Moving the page elsewhere is the second navigation; the close that follows opens the exit
    // page again as the third.
    SwitchLocation(state, u"http://game.example/play", false);
    EXPECT_TRUE(AskExit(state, nullptr, state.exitURL));
    EXPECT_EQ(state.quitState, 0);
    EXPECT_EQ(document.location, u"http://game.example/bye");
    EXPECT_EQ(document.navigated.size(), 3u);
}

TEST_F(ExitQuestionTest, AnExitAddressWithoutAGamePageAsksInstead) {
    // The loader mode has no page to show the exit page in.
    sAnswer = true;
    VoluxTest::LogCapture log;
    // Without a game page the exit address cannot be shown, so the box asks instead, and yes sets
    // quitState to 1.
    EXPECT_TRUE(AskExit(state, nullptr, u"http://game.example/bye"));
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(state.quitState, 1);
}

TEST_F(ExitQuestionTest, TheConfirmationFrameAsksLater) {
    // A frame in slot 3 takes over the question: AskExit returns no, shows the frame and sets
    // pendingConfirmation to 1 without calling Answer.
    ASSERT_NE(CreateFrame(state, 3, u"Confirm", 0, 0, 200, 100, 1), nullptr);
    EXPECT_FALSE(AskExit(state, nullptr, u""));
    EXPECT_EQ(sAsked, 0);
    EXPECT_EQ(state.pendingConfirmation, 1);
    EXPECT_TRUE(IsWindowVisible(state.frames[3]->window));

    // Its yes: the box hides and the launcher quits.
    AcceptConfirmation(state, 3, _END_QUIT);
    EXPECT_FALSE(IsWindowVisible(state.frames[3]->window));
    EXPECT_EQ(state.quitState, 1);
    EXPECT_EQ(state.pendingConfirmation, 0);
    MSG message;
    // Accepting with _END_QUIT posts WM_QUIT to this thread's queue, and the check removes it
    // again.
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

} // namespace
} // namespace Volux
