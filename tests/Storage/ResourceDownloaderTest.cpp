#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Common/LocalTime.h"
#include "Common/StringFormatter.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using VoluxTest::Pattern;
using VoluxTest::ScratchFolder;

namespace {

struct Resource {
    const char16_t* name;
    int offset;
    int length;
    bool wrongChecksum = false;
};

// A chunk file of the game server's pattern bytes (shifted by `shift`, as a base offset
// sees them), a manifest over it and a store: a hash archive for chunk resources and a
// folder for loose ones.
struct Store {
    ScratchFolder folder;
    ResourceManager manager;
    ResourceManifest manifest;
    int shift = 0;

    explicit Store(const std::vector<Resource>& resources, int shiftBy = 0) : shift(shiftBy) {
        manager.CreateHashArchive(u"store", folder.At(u"store.qod"), 256);
        manager.CreateDiskArchive(u"loose", folder.At(u"loose"));
        manifest.SetEnabled(true);
        for (const Resource& r : resources) {
            std::string bytes = Pattern(shift + r.offset, r.length);
            Md5Digest sum = ComputeMd5(bytes.data(), bytes.size());
            if (r.wrongChecksum)
                sum.bytes[0] ^= 0xFF;
            manifest.AddEntry(r.name, r.length, r.offset, sum, u"");
        }
    }
    int ChunkSize() const { return manifest.GetChunkSize(); }
    // The stored bytes, or "<absent>".
    std::string Stored(const char16_t* name) {
        ByteBuffer buffer;
        if (!manager.HasResource(name) || !manager.LoadResource(name, buffer, false))
            return "<absent>";
        return VoluxTest::Bytes(buffer);
    }
    std::string Expected(const Resource& r) const { return Pattern(shift + r.offset, r.length); }
};

// The chunk file on disk, one copy downloader over it, and the full download started.
void StartCopy(Store& store, ResourceDownloader& downloader) {
    ASSERT_TRUE(store.folder.Put(u"chunks.bin", Pattern(0, store.ChunkSize())));
    ASSERT_NE(downloader.AddCopyDownloader(store.folder.At(u"chunks.bin")), nullptr);
    downloader.StartFullDownload();
}

// Equal bytes, or a short account of the first difference (bodies are too long to print).
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        at++;
    if (actual == "<absent>")
        return ::testing::AssertionFailure() << "not stored";
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << "; first difference at " << at;
}

// Waits until every record of the task is finished or given up; false at the deadline.
bool WaitSettled(IDownloadTask* task, _dword milliseconds) {
    _dword start = TickMilliseconds();
    while (TickMilliseconds() - start < milliseconds) {
        if (task->GetProgress() == 1.0f)
            return true;
        if (task->GetFinishedCount() + task->GetFailedCount() == task->GetResourceCount())
            return true;
        SleepAlertable(20);
    }
    return false;
}

const std::vector<Resource> kSpread = {
    {u"first.bin", 0, 100},
    {u"across.bin", 65530, 10},          // ends in chunk 1
    {u"wide.bin", 70000, 150000},        // chunks 1 to 3
    {u"empty.bin", 500, 0},
    {u"inner.bin", 100, 65000},
    {u"tail.bin", 220000, 4321},
};

} // namespace

TEST(ResourceDownloaderTest, CopyFromChunkFileStoresEveryResourceAndFreesItsChunks) {
    Store store(kSpread);
    ASSERT_TRUE(store.folder.Put(u"chunks.bin", Pattern(0, store.ChunkSize())));
    ResourceDownloader downloader(&store.manager, &store.manifest);
    // Registered before the chunk table exists: linked to its chunks when it is made.
    IDownloadTask* early = downloader.CreateTask(DownloadTask::_HIGH, 1);
    ASSERT_TRUE(early->AddResource(u"across.bin", u""));
    ASSERT_NE(downloader.AddCopyDownloader(store.folder.At(u"chunks.bin")), nullptr);
    downloader.StartFullDownload();
    IDownloadTask* all = downloader.CreateTask(DownloadTask::_NORMAL, 2);
    all->AddAll();
    EXPECT_EQ(all->GetResourceCount(), kSpread.size());
    ASSERT_TRUE(WaitSettled(all, 10000));
    EXPECT_EQ(all->GetProgress(), 1.0f);
    EXPECT_EQ(early->GetProgress(), 1.0f);
    for (const Resource& r : kSpread)
        EXPECT_TRUE(SameBytes(store.Stored(r.name), store.Expected(r))) << VoluxTest::Narrow(r.name);
    EXPECT_EQ(downloader.LiveChunkCount(), 0u);
    // Two tasks share one record; destroying one leaves the other whole.
    downloader.DestroyTask(early);
    EXPECT_EQ(early, nullptr);
    EXPECT_EQ(all->GetResourceFinished(1), 10);
    downloader.DestroyTask(all);
}

namespace {

// Delivers each range of the pattern in pieces of random size, in random order, some twice:
// what a server cut short, a second downloader on a busy chunk and a retry all look like.
class ScatterDownloader : public Downloader {
public:
    ScatterDownloader(CriticalSection& lock, int index, unsigned seed)
        : Downloader(lock, u"scatter", index), mRandom(seed) {}
    ~ScatterDownloader() override { Stop(); }
    bool ServesRanges() const override { return true; }
    bool ServesAddresses() const override { return false; }

protected:
    Outcome Download(DownloadRequest& request) override {
        std::vector<std::pair<int, int>> pieces;
        for (int at = request.begin; at < request.end;) {
            int length = 1 + int(mRandom() % 5000);
            length = std::min(length, request.end - at);
            pieces.emplace_back(at, length);
            if (mRandom() % 4 == 0)
                pieces.emplace_back(at, length);
            at += length;
        }
        std::shuffle(pieces.begin(), pieces.end(), mRandom);
        for (const auto& piece : pieces) {
            std::string bytes = Pattern(piece.first, piece.second);
            DownloadRequest part = request;
            part.begin = piece.first;
            Deliver(part, reinterpret_cast<const _byte*>(bytes.data()), _dword(bytes.size()));
        }
        return _DELIVERED;
    }

private:
    std::mt19937 mRandom;
};

} // namespace

TEST(ResourceDownloaderTest, PiecesInAnyOrderAndTwiceMakeEveryResourceWhole) {
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE(seed);
        Store store(kSpread);
        ResourceDownloader downloader(&store.manager, &store.manifest);
        ASSERT_NE(downloader.AddDownloader(new ScatterDownloader(downloader.Lock(), downloader.NextDownloaderIndex(), seed)),
                  nullptr);
        downloader.StartFullDownload();
        IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
        task->AddAll();
        ASSERT_TRUE(WaitSettled(task, 10000));
        EXPECT_EQ(task->GetFailedCount(), 0u);
        for (const Resource& r : kSpread)
            EXPECT_TRUE(SameBytes(store.Stored(r.name), store.Expected(r))) << VoluxTest::Narrow(r.name);
        EXPECT_EQ(downloader.LiveChunkCount(), 0u);
        downloader.DestroyTask(task);
    }
}

namespace {

// First answers a range with wrong bytes for [10000, 20000) and then the whole range right;
// every later range right at once. A checksum worked out over the second delivery would match
// while the resource holds the first one's bytes.
class TamperOnceDownloader : public Downloader {
public:
    TamperOnceDownloader(CriticalSection& lock, int index) : Downloader(lock, u"tamper", index) {}
    ~TamperOnceDownloader() override { Stop(); }
    bool ServesRanges() const override { return true; }
    bool ServesAddresses() const override { return false; }
    std::atomic<int> requests{0};

protected:
    Outcome Download(DownloadRequest& request) override {
        if (requests++ == 0 && request.begin <= 10000 && request.end >= 20000) {
            std::string wrong = Pattern(10000, 10000);
            wrong[5000] ^= 0x5A;
            DownloadRequest part = request;
            part.begin = 10000;
            Deliver(part, reinterpret_cast<const _byte*>(wrong.data()), _dword(wrong.size()));
        }
        std::string bytes = Pattern(request.begin, request.end - request.begin);
        Deliver(request, reinterpret_cast<const _byte*>(bytes.data()), _dword(bytes.size()));
        return _DELIVERED;
    }
};

} // namespace

TEST(ResourceDownloaderTest, ResourceMixedFromTwoDeliveriesIsCheckedOnItsOwnBytes) {
    const std::vector<Resource> resources = {{u"before.bin", 0, 1000}, {u"mixed.bin", 1000, 20000},
                                             {u"after.bin", 21000, 5000}};
    Store store(resources);
    ResourceDownloader downloader(&store.manager, &store.manifest);
    TamperOnceDownloader* tamper = new TamperOnceDownloader(downloader.Lock(), downloader.NextDownloaderIndex());
    ASSERT_NE(downloader.AddDownloader(tamper), nullptr);
    downloader.StartFullDownload();
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    // The mixed resource fails its check and is fetched again after the first retry wait.
    ASSERT_TRUE(WaitSettled(task, 10000));
    EXPECT_EQ(task->GetFailedCount(), 0u);
    EXPECT_GE(tamper->requests.load(), 2);
    for (const Resource& r : resources)
        EXPECT_TRUE(SameBytes(store.Stored(r.name), store.Expected(r))) << VoluxTest::Narrow(r.name);
    downloader.DestroyTask(task);
}

TEST(ResourceDownloaderTest, WrongChecksumIsRetriedThenGivenUpWithoutHarmToItsNeighbours) {
    std::vector<Resource> resources = {
        {u"good.bin", 0, 3000},
        {u"bad.bin", 3000, 2000, true},
        {u"after.bin", 5000, 70000},
        {u"never.bin", 800, 0, true},  // no bytes can match: given up at once, no endless retry
    };
    Store store(resources);
    ResourceDownloader downloader(&store.manager, &store.manifest);
    ASSERT_NO_FATAL_FAILURE(StartCopy(store, downloader));
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    // Each refetch waits longer (1 s, then 2 s) so a bad source is not asked in a loop.
    ASSERT_TRUE(WaitSettled(task, 15000));
    EXPECT_EQ(task->GetFailedCount(), 2u);
    EXPECT_LT(task->GetProgress(), 1.0f);
    EXPECT_TRUE(SameBytes(store.Stored(u"bad.bin"), "<absent>"));
    EXPECT_TRUE(SameBytes(store.Stored(u"never.bin"), "<absent>"));
    EXPECT_TRUE(SameBytes(store.Stored(u"good.bin"), store.Expected(resources[0])));
    EXPECT_TRUE(SameBytes(store.Stored(u"after.bin"), store.Expected(resources[2])));
    downloader.DestroyTask(task);
}

TEST(ResourceDownloaderTest, StoredResourceIsKeptOnlyWhileItsChecksumMatchesTheManifest) {
    std::vector<Resource> resources = {{u"same.bin", 0, 1000}, {u"updated.bin", 1000, 1000}};
    Store store(resources);
    std::string same = store.Expected(resources[0]);
    Md5Digest sameSum = ComputeMd5(same.data(), same.size());
    ASSERT_TRUE(store.manager.WriteResource(u"same.bin", same.data(), _dword(same.size()), sameSum));
    std::string old(1000, 'o');
    ASSERT_TRUE(store.manager.WriteResource(u"updated.bin", old.data(), 1000, ComputeMd5(old.data(), old.size())));

    ResourceDownloader downloader(&store.manager, &store.manifest);
    ASSERT_NO_FATAL_FAILURE(StartCopy(store, downloader));
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    ASSERT_TRUE(WaitSettled(task, 10000));
    EXPECT_TRUE(SameBytes(store.Stored(u"updated.bin"), store.Expected(resources[1])));
    EXPECT_TRUE(SameBytes(store.Stored(u"same.bin"), same));
    // Only the updated resource's chunk was read.
    EXPECT_EQ(downloader.GetTotalReceived(), _dword(store.ChunkSize()));
    downloader.DestroyTask(task);
}

namespace {

struct Completion {
    ResourceDownloader* downloader;
    std::atomic<int> calls{0};
    std::string first;
    bool secondIsNull = false;
};

void OnLoaded(IDownloadTask* task, void* data) {
    Completion* completion = static_cast<Completion*>(data);
    IDataStream* stream = task->GetStream(0);
    if (stream != nullptr && stream->GetBuffer() != nullptr)
        completion->first.assign(reinterpret_cast<const char*>(stream->GetBuffer()), size_t(stream->GetLength()));
    completion->secondIsNull = task->GetStream(1) == nullptr;
    // The callback owns the task now and may end it.
    completion->downloader->DestroyTask(task);
    completion->calls++;
}

} // namespace

TEST(ResourceDownloaderTest, LoadingTaskHandsItsStreamsByRecordAndMayBeDestroyedInItsCallback) {
    std::vector<Resource> resources = {{u"a.bin", 0, 5000}, {u"broken.bin", 5000, 100, true}};
    Store store(resources);
    ASSERT_TRUE(store.folder.Put(u"chunks.bin", Pattern(0, store.ChunkSize())));
    ResourceDownloader downloader(&store.manager, &store.manifest);
    ASSERT_NE(downloader.AddCopyDownloader(store.folder.At(u"chunks.bin")), nullptr);
    Completion completion;
    completion.downloader = &downloader;
    IDownloadTask* task = downloader.CreateLoadingTask(DownloadTask::_HIGH, 0, OnLoaded, &completion);
    ASSERT_TRUE(task->AddResource(u"a.bin", u""));
    ASSERT_TRUE(task->AddResource(u"broken.bin", u""));
    downloader.StartFullDownload();
    task->Resume();
    _dword start = TickMilliseconds();
    while (completion.calls.load() == 0 && TickMilliseconds() - start < 15000)
        SleepAlertable(20);
    SleepAlertable(100);
    EXPECT_EQ(completion.calls.load(), 1);
    EXPECT_TRUE(SameBytes(completion.first, store.Expected(resources[0])));
    EXPECT_TRUE(completion.secondIsNull);
    EXPECT_EQ(downloader.LiveTaskCount(), 1u);  // the full download's own
}

namespace {

// Serves nothing; shows whether its worker ever began a pass with nothing queued.
class IdleWatchDownloader : public Downloader {
public:
    IdleWatchDownloader(CriticalSection& lock, int index) : Downloader(lock, u"watch", index) {}
    ~IdleWatchDownloader() override { Stop(); }
    bool ServesRanges() const override { return true; }
    bool ServesAddresses() const override { return false; }
    bool WorkerIdle() const { return mWorker.IsIdle(); }

protected:
    Outcome Download(DownloadRequest&) override { return _REFUSED; }
};

} // namespace

// A worker that began with an empty queue slept ten periods before the downloader first
// asked for work: every download started a tenth of a second late.
TEST(ResourceDownloaderTest, DownloaderAsksForWorkFromItsFirstPass) {
    Store store(kSpread);
    ResourceDownloader downloader(&store.manager, &store.manifest);
    IdleWatchDownloader* watch = new IdleWatchDownloader(downloader.Lock(), downloader.NextDownloaderIndex());
    ASSERT_NE(downloader.AddDownloader(watch), nullptr);
    for (int i = 0; i < 50; i++) {
        ASSERT_FALSE(watch->WorkerIdle()) << "pass " << i;
        SleepAlertable(2);
    }
}

// A downloader was listed before its worker was set up, so removing them all from another
// thread deleted it while Start still used it (seen as a use after free under the sanitizers).
TEST(ResourceDownloaderTest, RemovingAllWhileAnotherThreadAddsLeavesNoHalfStartedDownloader) {
    ScratchFolder folder;
    for (int round = 0; round < 20; round++) {
        ResourceDownloader downloader(nullptr, nullptr);
        std::atomic<bool> adding{true};
        std::atomic<int> refused{0};
        std::thread adder([&] {
            for (int i = 0; i < 8; i++)
                if (downloader.AddCopyDownloader(folder.At(u"chunks.bin")) == nullptr)
                    refused++;
            adding = false;
        });
        while (adding.load())
            downloader.RemoveAllDownloaders();
        adder.join();
        EXPECT_EQ(refused.load(), 0) << "round " << round;
        downloader.RemoveAllDownloaders();
        EXPECT_EQ(downloader.GetDownloaderCount(), 0u);
    }
}

TEST(ResourceDownloaderTest, PausedDownloadersFetchNothingUntilResumedAndARemovedOneLetsGo) {
    Store store(kSpread);
    ASSERT_TRUE(store.folder.Put(u"chunks.bin", Pattern(0, store.ChunkSize())));
    ResourceDownloader downloader(&store.manager, &store.manifest);
    IDownloader* copy = downloader.AddCopyDownloader(store.folder.At(u"chunks.bin"));
    ASSERT_NE(copy, nullptr);
    downloader.PauseDownloaders();
    EXPECT_TRUE(downloader.AreDownloadersPaused());
    downloader.StartFullDownload();
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    SleepAlertable(300);
    EXPECT_EQ(downloader.GetTotalReceived(), 0u);
    downloader.ResumeDownloaders();
    ASSERT_TRUE(WaitSettled(task, 10000));
    EXPECT_EQ(downloader.GetTotalReceived(), _dword(store.ChunkSize()));
    downloader.RemoveDownloader(copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(downloader.GetDownloaderCount(), 0u);
    downloader.DestroyTask(task);
}

TEST(ResourceDownloaderTest, RegistrationRefusesWhatCannotBeFetched) {
    Store store({{u"outside.bin", -1, 10}, {u"known.bin", 0, 10}});
    ResourceDownloader downloader(&store.manager, &store.manifest);
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_LOW, 0);
    EXPECT_FALSE(task->AddResource(u"outside.bin", u""));
    EXPECT_FALSE(task->AddResource(u"unknown.bin", u""));
    EXPECT_TRUE(task->AddResource(u"known.bin", u""));
    EXPECT_TRUE(task->AddResource(u"known.bin", u"KNOWN.BIN"));  // the same source once
    EXPECT_EQ(task->GetResourceCount(), 1u);
    // Before the chunk table exists a chunk resource makes no progress.
    EXPECT_EQ(task->GetProgress(), 0.0f);
    downloader.DestroyTask(task);
}

// -- over HTTP -------------------------------------------------------------------------------

namespace {

std::string Address(const std::string& path) {
    WString wide = VoluxTest::ServerUrl(path);
    std::string out;
    for (const char16_t* c = wide.Text(); *c != 0; c++)
        out += char(*c);
    return out;
}

int RequestsTagged(const std::string& tag) {
    std::string lines = VoluxTest::LogLinesWith(VoluxTest::ServerLog(), "tag=" + tag + "/");
    int count = 0;
    for (char c : lines)
        count += c == '\n' ? 1 : 0;
    return count;
}

} // namespace

TEST(ResourceDownloaderTest, WebDownloadersFetchRangesOfOneAddressShiftedByTheBaseOffset) {
    REQUIRE_GAME_SERVER();
    Store store(kSpread, 1024);
    ResourceDownloader downloader(&store.manager, &store.manifest);
    std::string base = Address("/tag=web/gen/" + std::to_string(store.ChunkSize() + 1024)) + "?1024";
    for (int i = 0; i < 4; i++)
        ASSERT_NE(downloader.AddWebDownloader(VoluxTest::WideOf(base)), nullptr);
    // Full addresses go to a downloader without a base.
    ASSERT_NE(downloader.AddWebDownloader(u""), nullptr);
    downloader.StartFullDownload();
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    ASSERT_TRUE(task->AddResource(u"page.txt", VoluxTest::WideOf(Address("/tag=web/gen/3000"))));
    ASSERT_TRUE(WaitSettled(task, 20000));
    EXPECT_EQ(task->GetFailedCount(), 0u);
    for (const Resource& r : kSpread)
        EXPECT_TRUE(SameBytes(store.Stored(r.name), store.Expected(r))) << VoluxTest::Narrow(r.name);
    EXPECT_TRUE(SameBytes(store.Stored(u"page.txt"), Pattern(0, 3000)));
    EXPECT_GT(downloader.GetSpeed(30), 0.0f);
    downloader.DestroyTask(task);
}

// Each misbehaviour of the server, against two range downloaders and one for full addresses:
// nothing wrong is stored, the downloaders back off instead of asking in a loop, and ending
// them does not hold the calling thread.
TEST(ResourceDownloaderTest, FaultTable) {
    REQUIRE_GAME_SERVER();
    const std::vector<Resource> resources = {{u"one.bin", 0, 30000}, {u"two.bin", 30000, 60000}};
    struct Case {
        const char* tag;
        const char* switches;
    } cases[] = {
        {"f-stall", "stall"},
        {"f-short", "close-after=1000"},
        {"f-reset", "reset-after=1000"},
        {"f-stall-after", "stall-after=1000"},
        {"f-wrong-range", "wrong-range"},
        {"f-whole", "ignore-range"},
        {"f-404", "status=404"},
        {"f-500", "status=500"},
        {"f-slow", "slow=4000"},
        {"f-corrupt", "corrupt-on=127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Store store(resources);
        // A full address listed with its checksum (and no place in the chunk file) is checked too.
        std::string page = Pattern(0, 5000);
        store.manifest.AddEntry(u"loose.txt", 5000, -1, ComputeMd5(page.data(), page.size()), u"");
        ResourceDownloader downloader(&store.manager, &store.manifest);
        std::string prefix = std::string("/tag=") + c.tag + "/" + c.switches;
        std::string base = Address(prefix + "/gen/" + std::to_string(store.ChunkSize())) + "?0";
        ASSERT_NE(downloader.AddWebDownloader(VoluxTest::WideOf(base)), nullptr);
        ASSERT_NE(downloader.AddWebDownloader(VoluxTest::WideOf(base)), nullptr);
        ASSERT_NE(downloader.AddWebDownloader(u""), nullptr);
        downloader.StartFullDownload();
        IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
        task->AddAll();
        ASSERT_TRUE(task->AddResource(u"loose.txt", VoluxTest::WideOf(Address(prefix + "/gen/5000"))));
        _dword start = TickMilliseconds();
        while (TickMilliseconds() - start < 2000) {
            // Queries from the calling thread answer at once whatever the workers do.
            _dword before = TickMilliseconds();
            task->GetProgress();
            downloader.GetSpeed(1);
            EXPECT_LT(TickMilliseconds() - before, 200u);
            SleepAlertable(50);
        }
        _dword stopping = TickMilliseconds();
        downloader.RemoveAllDownloaders();
        EXPECT_LT(TickMilliseconds() - stopping, 3000u);
        for (const Resource& r : resources) {
            std::string stored = store.Stored(r.name);
            if (stored != "<absent>") {
                EXPECT_TRUE(SameBytes(stored, store.Expected(r))) << VoluxTest::Narrow(r.name);
            }
        }
        std::string loose = store.Stored(u"loose.txt");
        if (loose != "<absent>") {
            EXPECT_TRUE(SameBytes(loose, Pattern(0, 5000)));
        }
        // Two seconds of asking every 10 ms would be hundreds of requests; without the
        // downloaders' back-off it is over 20, with it about 12.
        EXPECT_LE(RequestsTagged(c.tag), 16);
        downloader.DestroyTask(task);
    }
}
