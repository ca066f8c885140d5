#include <gtest/gtest.h>

#include "launcher/TurnEnd.h"

namespace Volux {
namespace {

// Every reason ends the running loop with one quit message and leaves quitState as it says;
// without windows the message goes to the thread's own loop.
TEST(TurnEndTest, EachReasonSetsTheQuitStateAndEndsTheLoop) {
    struct Case {
        TurnEnd reason;
        int before;
        int after;
    } cases[] = {
        {_END_MAIN_TURN, _QUIT_NONE, _QUIT_NONE},        {_END_MAIN_TURN, _QUIT_NORMAL, _QUIT_NORMAL},
        {_END_QUIT, _QUIT_NONE, _QUIT_NORMAL},           {_END_QUIT, _QUIT_FRAME_CLOSED, _QUIT_NORMAL},
        {_END_FRAME_TURN, _QUIT_NONE, _QUIT_NONE},       {_END_FRAME_QUIT, _QUIT_NONE, _QUIT_NORMAL},
        {_END_FRAME_QUIT, _QUIT_FRAME_CLOSED, _QUIT_FRAME_CLOSED},  // already quitting: kept
        {_END_FRAME_CLOSED, _QUIT_NORMAL, _QUIT_FRAME_CLOSED},
    };
    for (const Case& c : cases) {
        LauncherState state;
        state.quitState = c.before;
        EndTurn(state, c.reason);
        EXPECT_EQ(state.quitState, c.after) << c.reason << " " << c.before;
        MSG message;
        EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.reason;
        EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << c.reason;
    }
}

} // namespace
} // namespace Volux
