// Transfers whose name lookup stalls, on Windows. libcurl calls the system resolver through
// the import pointer of ws2_32's getaddrinfo; this test program defines that pointer itself,
// so the linker binds libcurl to a lookup that holds every name under ".stall.test" for up to
// 20 s (until the test lets it go) and hands every other name on to ws2_32.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

#include "Storage/WebResolverStall.h"

namespace {

using Lookup = int(WINAPI*)(const char* node, const char* service, const void* hints, void** result);

HANDLE gRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::atomic<int> gStalledLookups{0};

int WINAPI StallingLookup(const char* node, const char* service, const void* hints, void** result) {
    if (VoluxTest::ResolverStall::IsStalledName(node)) {
        gStalledLookups++;
        WaitForSingleObject(gRelease, 20000);
        return WSAHOST_NOT_FOUND;
    }
    static Lookup next = reinterpret_cast<Lookup>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"ws2_32.dll"), "getaddrinfo")));
    return next != nullptr ? next(node, service, hints, result) : WSANO_RECOVERY;
}

// Lets every held lookup end (with "no such name") and later ones fail at once.
struct ReleaseLookups {
    ~ReleaseLookups() { SetEvent(gRelease); }
};

} // namespace

// The import pointer by its linker name: an object's definition comes before the import
// library's, which then is not pulled in for it.
#if defined(__x86_64__)
extern "C" Lookup gImportedLookup __asm__("__imp_getaddrinfo");
Lookup gImportedLookup __asm__("__imp_getaddrinfo") = StallingLookup;
#else
extern "C" Lookup gImportedLookup __asm__("__imp__getaddrinfo@16");
Lookup gImportedLookup __asm__("__imp__getaddrinfo@16") = StallingLookup;
#endif

namespace {

int ThreadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry;
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

TEST(WebResolverStall, StalledLookupHoldsNeitherTheCallerNorItsGiveUpTime) {
    ASSERT_NE(gRelease, nullptr);
    ReleaseLookups release;
    VoluxTest::ResolverStall::CheckStalledLookups(gStalledLookups);
}

TEST(WebResolverStall, EndingABackgroundFetchJoinsItsThread) {
    VoluxTest::ResolverStall::CheckEndingJoinsThread(&ThreadCount);
}

} // namespace
