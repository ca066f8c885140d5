// The checks of the stalled-lookup tests (WebResolverStallTest_posix.cpp and _win32.cpp): each
// holds every lookup of a name under ".stall.test" in its own stand-in for the system
// resolver until the test ends, counting the held lookups in stalledLookups, and counts the
// process's threads its own way.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "Platform/Thread.h"
#include "Storage/WebTransfer.h"
#include "Support/GameServer.h"

namespace VoluxTest {
namespace ResolverStall {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline bool IsStalledName(const char* node) {
    const char* suffix = ".stall.test";
    size_t n = node != nullptr ? std::strlen(node) : 0, s = std::strlen(suffix);
    return n > s && std::strcmp(node + n - s, suffix) == 0;
}

// A stalled lookup holds neither the caller nor the transfer's give-up time.
inline void CheckStalledLookups(const std::atomic<int>& stalledLookups) {
    using namespace Volux;
    {
        // Ending a background fetch during the lookup returns at once.
        WebRequest request;
        request.address = u"http://first.stall.test/gen/10";
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        Clock::time_point began = Clock::now();
        while (stalledLookups.load() < 1 && SecondsSince(began) < 5)
            SleepAlertable(10);
        ASSERT_EQ(stalledLookups.load(), 1);
        Clock::time_point start = Clock::now();
        EndBackgroundFetch(fetch);
        EXPECT_LT(SecondsSince(start), 1.0);
    }
    {
        // Pumping a queued transfer never waits for the lookup; nor does dropping it.
        WebConnection* connection = CreateConnection(true);
        ASSERT_NE(connection, nullptr);
        volatile float progress = 0.5f;
        WebRequest request;
        request.address = u"http://second.stall.test/gen/10";
        request.connection = connection;
        request.progress = &progress;
        ASSERT_TRUE(Fetch(request));
        double slowest = 0;
        Clock::time_point began = Clock::now();
        while (SecondsSince(began) < 1.0) {
            Clock::time_point start = Clock::now();
            PumpConnection(connection);
            slowest = std::max(slowest, SecondsSince(start));
            SleepAlertable(20);
        }
        EXPECT_LT(slowest, 0.2);
        Clock::time_point start = Clock::now();
        DestroyConnection(connection);
        EXPECT_LT(SecondsSince(start), 0.5);
    }
    {
        // A synchronous transfer gives up by the connect time-out, lookup included.
        WebRequest request;
        request.address = u"http://third.stall.test/gen/10";
        Clock::time_point start = Clock::now();
        EXPECT_FALSE(VoluxTest::FetchOffThread(request));
        double took = SecondsSince(start);
        EXPECT_GT(took, 4.0);
        EXPECT_LT(took, 7.0);
    }
}

// Once EndBackgroundFetch returned, the fetch's worker thread is gone, at whatever moment of a
// transfer the server never answers it was ended. threadCount counts the process's threads.
inline void CheckEndingJoinsThread(int (*threadCount)()) {
    using namespace Volux;
    REQUIRE_GAME_SERVER();
    for (int round = 0; round < 40; round++) {
        // Counted per round: resolver threads another test left may end meanwhile.
        int before = threadCount();
        ASSERT_GT(before, 0);
        WebRequest request;
        request.address = VoluxTest::ServerUrl("/stall/gen/10");
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        SleepAlertable(_dword(round % 5) * 10);
        EndBackgroundFetch(fetch);
        ASSERT_LE(threadCount(), before) << "round " << round;
    }
}

} // namespace ResolverStall
} // namespace VoluxTest
