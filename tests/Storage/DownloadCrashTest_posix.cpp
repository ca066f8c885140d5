// A download killed at random moments (a forked child, SIGKILL) and started again: after every
// kill each stored resource is intact, on restart every stored resource counts as done before
// a byte is fetched, and the last run completes the download.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "Storage/DownloadCrash.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using namespace VoluxTest::DownloadCrash;

namespace {

TEST(DownloadCrash, KilledDownloadsKeepWhatTheyStoredAndFinishOnRestart) {
    REQUIRE_GAME_SERVER();
    VoluxTest::ScratchFolder folder;
    VoluxTest::LogCapture log;
    Layout layout;
    WString store = folder.At(u"store.qod");
    ASSERT_TRUE(CreateStore(store));
    // Slowed so a round's random moment falls inside the download.
    WString base = SlowBase(layout);
    std::mt19937 random(20261213);
    int stored = 0;
    // The window a kill falls in grows while rounds store nothing, so slow builds (the
    // sanitizers) also kill mid-download rather than before the first store.
    _dword window = 150000;
    for (int round = 0; round < 20; round++) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(Download(layout, store, base, false, nullptr));
        usleep(useconds_t(20000 + random() % window));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        int now = CheckStore(layout, store, round);
        ASSERT_GE(now, stored) << "stored resources were lost in round " << round;
        if (now == stored && window < 2000000)
            window *= 2;
        stored = now;
        if (HasFailure())
            return;
    }
    EXPECT_GT(stored, 0);
    int finishedAtStart = -1;
    EXPECT_EQ(Download(layout, store, base, true, &finishedAtStart), 0);
    // Nothing stored before is fetched again: it is done before any downloader exists.
    EXPECT_EQ(finishedAtStart, stored);
    EXPECT_EQ(CheckStore(layout, store, 20), _RESOURCES);
}

} // namespace
