// Transfers whose name lookup stalls. The system resolver is the real one libcurl's resolver
// thread calls (getaddrinfo); this test program defines getaddrinfo itself, which the dynamic
// linker binds libcurl to, and holds every lookup of a name under ".stall.test" for up to 20 s
// (until the test lets it go). Every other name goes on to the C library.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "Platform/Thread.h"
#include "Storage/WebTransfer.h"
#include "Support/GameServer.h"

namespace {

std::mutex gGate;
std::condition_variable gRelease;
bool gReleased = false;
std::atomic<int> gStalledLookups{0};

bool IsStalledName(const char* node) {
    const char* suffix = ".stall.test";
    size_t n = node != nullptr ? std::strlen(node) : 0, s = std::strlen(suffix);
    return n > s && std::strcmp(node + n - s, suffix) == 0;
}

// Lets every held lookup end (with "no such name") and later ones fail at once.
struct ReleaseLookups {
    ~ReleaseLookups() {
        std::lock_guard<std::mutex> hold(gGate);
        gReleased = true;
        gRelease.notify_all();
    }
};

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
    if (IsStalledName(node)) {
        gStalledLookups++;
        std::unique_lock<std::mutex> hold(gGate);
        gRelease.wait_for(hold, std::chrono::seconds(20), [] { return gReleased; });
        return EAI_NONAME;
    }
    using Next = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static Next next = reinterpret_cast<Next>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next != nullptr ? next(node, service, hints, result) : EAI_FAIL;
}

namespace {

using namespace Volux;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int ThreadCount() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (tasks != nullptr && readdir(tasks) != nullptr)
        count++;
    if (tasks != nullptr)
        closedir(tasks);
    return count - 2;  // "." and ".."
}

TEST(WebResolverStall, StalledLookupHoldsNeitherTheCallerNorItsGiveUpTime) {
    ReleaseLookups release;
    {
        // Ending a background fetch during the lookup returns at once.
        WebRequest request;
        request.address = u"http://first.stall.test/gen/10";
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        Clock::time_point began = Clock::now();
        while (gStalledLookups.load() < 1 && SecondsSince(began) < 5)
            SleepAlertable(10);
        ASSERT_EQ(gStalledLookups.load(), 1);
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

TEST(WebResolverStall, EndingABackgroundFetchJoinsItsThread) {
    REQUIRE_GAME_SERVER();
    for (int round = 0; round < 40; round++) {
        // Counted per round: resolver threads another test left may end meanwhile.
        int before = ThreadCount();
        WebRequest request;
        request.address = VoluxTest::ServerUrl("/stall/gen/10");
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        SleepAlertable(_dword(round % 5) * 10);
        EndBackgroundFetch(fetch);
        // Once it returned, its worker thread is gone.
        ASSERT_LE(ThreadCount(), before) << "round " << round;
    }
}

} // namespace
