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
#include "Storage/WebResolverStall.h"
#include "Support/GameServer.h"

namespace {

std::mutex gGate;
std::condition_variable gRelease;
bool gReleased = false;
std::atomic<int> gStalledLookups{0};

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
    if (VoluxTest::ResolverStall::IsStalledName(node)) {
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
using namespace VoluxTest::ResolverStall;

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
    CheckStalledLookups(gStalledLookups);
}

TEST(WebResolverStall, EndingABackgroundFetchJoinsItsThread) {
    CheckEndingJoinsThread(&ThreadCount);
}

} // namespace
