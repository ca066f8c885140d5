// A download killed at random moments (a forked child, SIGKILL) and started again: after every
// kill each stored resource is intact, on restart every stored resource counts as done before
// a byte is fetched, and the last run completes the download.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "Common/LocalTime.h"
#include "Common/StringFormatter.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;

namespace {

constexpr int _RESOURCES = 1500;

struct Layout {
    ResourceManifest manifest;
    std::vector<std::pair<int, int>> places;  // offset, length
    int size = 0;

    Layout() {
        manifest.SetEnabled(true);
        unsigned state = 99;
        for (int i = 0; i < _RESOURCES; i++) {
            state = state * 1103515245u + 12345u;
            int length = 4000 + int((state >> 8) % 20000);
            std::string bytes = VoluxTest::Pattern(size, length);
            manifest.AddEntry(Format(u"res\\%04d.bin", i), length, size, ComputeMd5(bytes.data(), bytes.size()), u"");
            places.emplace_back(size, length);
            size += length;
        }
    }
};

// Downloads into the store until done; the child is killed long before.
int Download(Layout& layout, const WString& store, const WString& base, bool reportStart, int* finishedAtStart) {
    ResourceManager manager;
    if (manager.OpenHashArchive(u"store", store, true, _RESOURCES + 16, 0, 0) == nullptr)
        return 1;
    ResourceDownloader downloader(&manager, &layout.manifest);
    downloader.StartFullDownload();
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    if (reportStart)
        *finishedAtStart = int(task->GetResourceCount()) - int([&] {
            Array<WString> names;
            task->GetUnfinishedNames(names);
            return names.Count();
        }());
    downloader.AddWebDownloader(base);
    downloader.AddWebDownloader(base);
    _dword start = TickMilliseconds();
    while (task->GetProgress() < 1.0f && TickMilliseconds() - start < 60000)
        SleepAlertable(10);
    int result = task->GetProgress() == 1.0f ? 0 : 2;
    downloader.DestroyTask(task);
    return result;
}

// Every stored resource intact; returns how many are stored.
int CheckStore(const Layout& layout, const WString& store, int round) {
    ResourceManager manager;
    if (manager.OpenHashArchive(u"store", store, false, 0, 0, 0) == nullptr) {
        ADD_FAILURE() << "store does not open after round " << round;
        return -1;
    }
    int stored = 0;
    for (int i = 0; i < _RESOURCES; i++) {
        WString name = Format(u"res\\%04d.bin", i);
        if (!manager.HasResource(name))
            continue;
        ByteBuffer bytes;
        std::string expected = VoluxTest::Pattern(layout.places[i].first, layout.places[i].second);
        EXPECT_TRUE(manager.LoadResource(name, bytes, false) && VoluxTest::Bytes(bytes) == expected)
            << "resource " << i << " damaged after round " << round;
        stored++;
    }
    return stored;
}

TEST(DownloadCrash, KilledDownloadsKeepWhatTheyStoredAndFinishOnRestart) {
    REQUIRE_GAME_SERVER();
    VoluxTest::ScratchFolder folder;
    VoluxTest::LogCapture log;
    Layout layout;
    WString store = folder.At(u"store.qod");
    {
        ResourceManager manager;
        ASSERT_NE(manager.CreateHashArchive(u"store", store, _RESOURCES + 16), nullptr);
    }
    // Slowed so a round's random moment falls inside the download.
    WString base = VoluxTest::ServerUrl("/slow=20000000/gen/" + std::to_string(layout.size));
    base.Append(u"?0");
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
