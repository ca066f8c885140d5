// Background fetches leave no thread behind: counted through the process's task list.
#include <dirent.h>
#include <gtest/gtest.h>

#include "Common/ByteBuffer.h"
#include "Platform/Thread.h"
#include "Storage/WebTransfer.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"

using namespace Volux;
using namespace VoluxTest;

namespace {

// Each entry in /proc/self/task is one thread of this process. Names beginning with '.' are the
// "." and ".." entries and are skipped; the result is -1 if the folder cannot be opened.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

// Twenty fetches: even runs wait up to 5 s for the short body to finish before ending the fetch,
// while odd runs end a slow transfer that is still running. Each time, the thread count must be
// back to its earlier value.
TEST(WebTransfer, EndingABackgroundFetchJoinsItsThread) {
    REQUIRE_GAME_SERVER();
    LogCapture log;
    // Ended after the transfer finished and while it still runs, alternately.
    for (int run = 0; run < 20; run++) {
        SCOPED_TRACE(run);
        int before = ThreadCount();
        ASSERT_GT(before, 0);
        ByteBuffer buffer;
        WebRequest request;
        request.address = ServerUrl(run % 2 == 0 ? "/gen/1000" : "/slow=20000/gen/100000");
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffer;
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        for (int wait = 0; run % 2 == 0 && wait < 500 && BackgroundFetchState(fetch) == _FETCH_RUNNING; wait++)
            SleepAlertable(10);
        EndBackgroundFetch(fetch);
        EXPECT_EQ(ThreadCount(), before);
    }
}

} // namespace
