/*
 * Tests RetryFor, which calls a try function until it succeeds or a time-out in milliseconds has
 * run out. Between tries it calls an optional callback with a context pointer. Counter counts both
 * kinds of call, and CountBetween is the callback that bumps its between count.
 */
#include <gtest/gtest.h>

#include "Common/LocalTime.h"
#include "launcher/RetryFor.h"

namespace Volux {
namespace {

// Counts the tries and the calls between them; a try succeeds from the succeedOn-th on (0: never).
struct Counter {
    int succeedOn = 0;
    int tries = 0;
    int between = 0;

    // The pre-increment numbers the first try as 1, so succeedOn 1 succeeds at once and succeedOn
    // 0 never matches.
    bool Try() { return ++tries == succeedOn; }
};

void CountBetween(void* counter) { ++static_cast<Counter*>(counter)->between; }

TEST(RetryForTest, ATimeOutOfZeroStillTriesOnce) {
    for (const int succeedOn : {0, 1}) {
        Counter counter{succeedOn};
        EXPECT_EQ(RetryFor(0, [&]() { return counter.Try(); }, &CountBetween, &counter), succeedOn == 1);
        EXPECT_EQ(counter.tries, 1) << succeedOn;
        EXPECT_EQ(counter.between, 0) << succeedOn;
    }
    Counter counter;
    // A null callback and a null context are accepted, and there is still exactly one try.
    EXPECT_FALSE(RetryFor(0, [&]() { return counter.Try(); }, nullptr, nullptr));
    EXPECT_EQ(counter.tries, 1);
}

TEST(RetryForTest, TriesUntilSuccessCallingBackOnlyBetweenTries) {
    Counter counter{3};
    EXPECT_TRUE(RetryFor(10000, [&]() { return counter.Try(); }, &CountBetween, &counter));
    EXPECT_EQ(counter.tries, 3);
    EXPECT_EQ(counter.between, 2);
}

TEST(RetryForTest, GivesUpOnlyOnceTheTimeHasPassed) {
    constexpr _dword timeoutMs = 100;
    Counter counter;
    const _dword began = TickMilliseconds();
    EXPECT_FALSE(RetryFor(timeoutMs, [&]() { return counter.Try(); }, &CountBetween, &counter));
    // The difference is cast back to _dword, so the elapsed time still comes out right if the tick
    // counter wraps during the wait.
    EXPECT_GE(_dword(TickMilliseconds() - began), timeoutMs);
    EXPECT_GE(counter.tries, 2);
    // No call after the last try: nothing waits for it.
    EXPECT_EQ(counter.between, counter.tries - 1);
}

} // namespace
} // namespace Volux
