/*
 * Tests the launcher's download checks. WatchProgress applies a stall rule to a StallWatch, given
 * a progress fraction and a millisecond clock. SetupDownload drives an IDownloadSource, and on
 * each Check it waits, hands complete data to a consumer callback, saves it decoded to a target
 * file, or abandons it. FakeSource lets tests set progress and failure by hand, and it counts its
 * destructions so the tests can see when SetupDownload releases a source. Collect is the consumer
 * and stores the handed-over bytes in a string. The last tests run real downloads from
 * StartWebDownload against a test server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Common/Compression.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/DownloadCheck.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// Each row is a run of checks on one watch: progress, clock, expected verdict per step.
struct WatchStep {
    float progress;
    // The clock is unsigned, and the wrap case lets it roll past the top of its range between two
    // steps.
    _dword now;
    ProgressVerdict verdict;
};
struct WatchCase {
    const char* name;
    std::vector<WatchStep> steps;
};

// Only exactly 0 and 0.5 are timed, and a step stalls once more than 5000 ms have passed since
// that value was first seen. For example, zero first seen at 100 is still waiting at 5100 (5000
// ms) and stalled at 5101 (5001 ms). In the restart row the timer starts when 0.5 first appears at
// 4500, so 9501 stalls.
TEST(DownloadCheckTest, StallRuleTimesOnlyZeroAndHalf) {
    // This start is close enough to the top of the unsigned range that adding 5000 rolls the clock
    // over; the elapsed time must still come out as 5000 and then 5001.
    const _dword wrapStart = 0xFFFFF000u;
    const WatchCase cases[] = {
        {"zero stalls after more than 5000 ms",
         {{0.0f, 100, _PROGRESS_WAITING}, {0.0f, 5100, _PROGRESS_WAITING}, {0.0f, 5101, _PROGRESS_STALLED}}},
        {"half stalls the same way",
         {{0.5f, 0, _PROGRESS_WAITING}, {0.5f, 4000, _PROGRESS_WAITING}, {0.5f, 5001, _PROGRESS_STALLED}}},
        {"other fractions never stall",
         {{0.25f, 0, _PROGRESS_WAITING}, {0.25f, 60000, _PROGRESS_WAITING}, {0.75f, 120000, _PROGRESS_WAITING}}},
        {"progress in between restarts the timer",
         {{0.0f, 0, _PROGRESS_WAITING},
          {0.3f, 4000, _PROGRESS_WAITING},
          {0.5f, 4500, _PROGRESS_WAITING},
          {0.5f, 9500, _PROGRESS_WAITING},
          {0.5f, 9501, _PROGRESS_STALLED}}},
        {"the clock may wrap",
         {{0.0f, wrapStart, _PROGRESS_WAITING},
          {0.0f, wrapStart + 5000, _PROGRESS_WAITING},
          {0.0f, wrapStart + 5001, _PROGRESS_STALLED}}},
        {"complete at once, also after a wait",
         {{0.0f, 0, _PROGRESS_WAITING}, {1.0f, 9000, _PROGRESS_COMPLETE}}},
    };
    for (const WatchCase& c : cases) {
        // A fresh watch for each case, so no timer carries over from the previous row.
        StallWatch watch;
        for (size_t i = 0; i < c.steps.size(); i++)
            EXPECT_EQ(WatchProgress(watch, c.steps[i].progress, c.steps[i].now), c.steps[i].verdict)
                << c.name << ", step " << i;
    }
}

// A download whose progress and outcome the test sets; counts its releases.
class FakeSource : public IDownloadSource {
public:
    // The source keeps its own copy of the bytes. releaseCount must outlive the source, because
    // the destructor writes through it.
    FakeSource(int* releaseCount, const std::string& bytes) : mReleaseCount(releaseCount) {
        data.Append(bytes.data(), _dword(bytes.size()));
    }
    // This increment is the only sign of a release, which is how the tests check that
    // SetupDownload deletes each source once.
    ~FakeSource() override { ++*mReleaseCount; }
    float Progress() const override { return progress; }
    bool Failed() const override { return failed; }
    void End() override {}
    ByteBuffer& Data() override { return data; }

    float progress = 0.0f;
    bool failed = false;
    ByteBuffer data;

private:
    int* mReleaseCount;
};

// Consumer callback: argument is the std::string the test passed to Begin, and the handed-over
// bytes replace its contents.
void Collect(ByteBuffer& data, void* argument) {
    static_cast<std::string*>(argument)->assign(reinterpret_cast<const char*>(data.data), data.size);
}

class SetupDownloadTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.IsReady()); }

    VoluxTest::ScratchFolder scratch;
    VoluxTest::LogCapture log;
    SetupDownload download;
    std::string received;
    int releases = 0;
};

TEST_F(SetupDownloadTest, CompleteDataGoesToTheConsumerOnce) {
    // Created with new and handed to Begin; the test keeps the raw pointer only to change progress
    // while the download runs.
    FakeSource* source = new FakeSource(&releases, "{\"ok\":1}");
    ASSERT_TRUE(download.Begin(source, WString(), &Collect, &received));
    EXPECT_EQ(download.Check(10), SetupDownload::_CHECK_WAITING);
    source->progress = 1.0f;
    // At full progress and with no target, the bytes go to Collect and the source is released
    // within the same Check.
    EXPECT_EQ(download.Check(20), SetupDownload::_CHECK_HANDED_OVER);
    EXPECT_EQ(received, "{\"ok\":1}");
    EXPECT_EQ(releases, 1);
    EXPECT_FALSE(download.IsRunning());
    // With nothing running, later checks report idle instead of handing the data over again.
    EXPECT_EQ(download.Check(30), SetupDownload::_CHECK_IDLE);
}

TEST_F(SetupDownloadTest, TargetFileReceivesDecodedBlockAndIsLogged) {
    const std::string plain(5000, 'x');
    ByteBuffer block;
    block.Append(plain.data(), _dword(plain.size()));
    // The source delivers this packed block. Because a target is set, Check must unpack it before
    // writing, so the file holds the 5000 original bytes.
    ASSERT_TRUE(PackBuffer(block, true));
    FakeSource* source = new FakeSource(&releases, std::string(reinterpret_cast<char*>(block.data), block.size));
    source->progress = 1.0f;
    const WString target = scratch.At(u"voluxsetup.exe");
    ASSERT_TRUE(download.Begin(source, target, &Collect, &received));
    EXPECT_EQ(download.Check(0), SetupDownload::_CHECK_SAVED);
    EXPECT_EQ(scratch.Get(u"voluxsetup.exe"), plain);
    EXPECT_EQ(received, "") << "a download with a target is not handed over";
    // The save is logged as the target path followed by 1; the failure test looks for 0 in the
    // same place.
    EXPECT_NE(Narrow(log.trace).find("[MC] Save file to " + Narrow(target.Text()) + ", 1"), std::string::npos)
        << Narrow(log.trace);
    EXPECT_TRUE(download.TargetPath().IsEmpty());
}

TEST_F(SetupDownloadTest, UnsaveableDataIsReportedAndWritesNothing) {
    // A block whose header promises more than its stream holds, and a folder in the target's way.
    ByteBuffer block;
    block.Append(std::string(3000, 'y').data(), 3000);
    ASSERT_TRUE(PackBuffer(block, false));
    // Damages the packed header so the block can no longer be unpacked.
    block.data[16] = 0xFF;
    struct Row {
        const char* name;
        std::string bytes;
        const char16_t* target;
    } rows[] = {
        {"damaged block", std::string(reinterpret_cast<char*>(block.data), block.size), u"damaged.exe"},
        {"target is a folder", "MZ", u"folder"},
    };
    // A non-empty folder at the target path makes the second row's write fail.
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"folder\\inside")));
    for (const Row& row : rows) {
        // Cleared for each row, so the search for ", 0" only sees this row's save line.
        log.Clear();
        FakeSource* source = new FakeSource(&releases, row.bytes);
        source->progress = 1.0f;
        // No consumer is given: a download with a target is only saved and never handed over.
        ASSERT_TRUE(download.Begin(source, scratch.At(row.target), nullptr, nullptr));
        EXPECT_EQ(download.Check(0), SetupDownload::_CHECK_SAVE_FAILED) << row.name;
        EXPECT_NE(Narrow(log.trace).find(", 0"), std::string::npos) << row.name << ": " << Narrow(log.trace);
        EXPECT_FALSE(download.IsRunning()) << row.name;
    }
    // The failed decode must leave no partial file behind.
    EXPECT_FALSE(FileSystem::IsFile(scratch.At(u"damaged.exe")));
}

TEST_F(SetupDownloadTest, FailureAndStallAbandonWithoutHandingOver) {
    FakeSource* failing = new FakeSource(&releases, "partial");
    failing->progress = 0.4f;
    failing->failed = true;
    ASSERT_TRUE(download.Begin(failing, WString(), &Collect, &received));
    // Failed() ends the download on the first check, even at clock 0, and the source is released
    // at once.
    EXPECT_EQ(download.Check(0), SetupDownload::_CHECK_ABANDONED) << "a failure needs no stall timer";
    EXPECT_EQ(releases, 1);

    ASSERT_TRUE(download.Begin(new FakeSource(&releases, "x"), WString(), &Collect, &received));
    // The timer starts at the first check, 1000, with progress 0. 6000 is exactly 5000 ms later
    // and still waiting; 6001 is past the limit and abandons.
    EXPECT_EQ(download.Check(1000), SetupDownload::_CHECK_WAITING);
    EXPECT_EQ(download.Check(6000), SetupDownload::_CHECK_WAITING);
    EXPECT_EQ(download.Check(6001), SetupDownload::_CHECK_ABANDONED);
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(received, "");
}

TEST_F(SetupDownloadTest, BeginEndsTheDownloadUnderWay) {
    FakeSource* first = new FakeSource(&releases, "first");
    ASSERT_TRUE(download.Begin(first, scratch.At(u"first.bin"), nullptr, nullptr));
    FakeSource* second = new FakeSource(&releases, "second");
    second->progress = 1.0f;
    ASSERT_TRUE(download.Begin(second, WString(), &Collect, &received));
    // Beginning again releases the first source before it is ever checked and forgets its target,
    // so the second download hands over to Collect.
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(download.TargetPath().IsEmpty()) << "the first download's target is forgotten";
    EXPECT_EQ(download.Check(0), SetupDownload::_CHECK_HANDED_OVER);
    EXPECT_EQ(received, "second");
    // A null source is refused.
    EXPECT_FALSE(download.Begin(nullptr, WString(), nullptr, nullptr));
}

// Checks until the download is no longer waiting, with a clock that never lets it stall.
SetupDownload::Result CheckUntilDone(SetupDownload& download) {
    // Up to 1000 tries 10 ms apart, roughly ten seconds. The clock stays at 0, so the stall time
    // of 5000 ms is never reached.
    for (int i = 0; i < 1000; i++) {
        SetupDownload::Result result = download.Check(0);
        if (result != SetupDownload::_CHECK_WAITING)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return SetupDownload::_CHECK_WAITING;
}

TEST_F(SetupDownloadTest, WebDownloadAgainstTheServer) {
    REQUIRE_GAME_SERVER();
    struct Row {
        const char* name;
        std::string path;
        _dword maxBytes;
        SetupDownload::Result result;
        size_t size;
    } rows[] = {
        {"whole body", "/gen/70000", 1 << 20, SetupDownload::_CHECK_HANDED_OVER, 70000},
        {"exactly the ceiling", "/gen/4096", 4096, SetupDownload::_CHECK_HANDED_OVER, 4096},
        {"over the ceiling", "/gen/70000", 65536, SetupDownload::_CHECK_ABANDONED, 0},
        {"error status", "/status=404/gen/10", 1 << 20, SetupDownload::_CHECK_ABANDONED, 0},
        {"broken body", "/close-after=100/gen/5000", 1 << 20, SetupDownload::_CHECK_ABANDONED, 0},
        {"reset half-way", "/reset-after=2500/gen/5000", 1 << 20, SetupDownload::_CHECK_ABANDONED, 0},
        {"lengths that disagree", "/two-lengths/gen/5000", 1 << 20, SetupDownload::_CHECK_ABANDONED, 0},
        {"no length, over the ceiling", "/no-length/gen/70000", 65536, SetupDownload::_CHECK_ABANDONED, 0},
        {"no length", "/no-length/gen/70000", 1 << 20, SetupDownload::_CHECK_HANDED_OVER, 70000},
    };
    for (const Row& row : rows) {
        received.clear();
        // maxBytes caps the body: 4096 bytes under a 4096 cap still pass, while 70000 bytes under
        // 65536 are abandoned whether or not a length is sent.
        IDownloadSource* source = StartWebDownload(VoluxTest::ServerUrl(row.path), u"sid=abc", row.maxBytes);
        ASSERT_NE(source, nullptr) << row.name;
        ASSERT_TRUE(download.Begin(source, WString(), &Collect, &received));
        EXPECT_EQ(CheckUntilDone(download), row.result) << row.name << ": " << Narrow(log.trace);
        EXPECT_EQ(received.size(), row.size) << row.name;
        // Abandoned rows hand over nothing, so received stays empty and matches a pattern of
        // length 0.
        EXPECT_TRUE(received == VoluxTest::Pattern(0, int64_t(row.size))) << row.name;
    }
}

TEST_F(SetupDownloadTest, SlowBodyThatKeepsFlowingIsNotTakenForAStall) {
    REQUIRE_GAME_SERVER();
    // About two seconds of body, checked with a clock that runs ten times faster than the
    // real one: far past the stall time while the bytes still come, with and without a length.
    for (const char* path : {"/slow=10000/gen/20000", "/no-length/slow=10000/gen/20000"}) {
        received.clear();
        ASSERT_TRUE(download.Begin(StartWebDownload(VoluxTest::ServerUrl(path), WString(), 1 << 20), WString(),
                                   &Collect, &received));
        const auto began = std::chrono::steady_clock::now();
        SetupDownload::Result result = SetupDownload::_CHECK_WAITING;
        for (int i = 0; i < 1000 && result == SetupDownload::_CHECK_WAITING; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const auto elapsed = std::chrono::steady_clock::now() - began;
            // The clock runs ten times faster than real time, so about two seconds of slow body
            // reaches roughly 20000 ms. The download must still hand over, because bytes keep
            // arriving.
            result = download.Check(_dword(10 * std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
        }
        EXPECT_EQ(result, SetupDownload::_CHECK_HANDED_OVER) << path << ": " << Narrow(log.trace);
        EXPECT_TRUE(received == VoluxTest::Pattern(0, 20000)) << path;
    }
}

TEST_F(SetupDownloadTest, SilentServerIsAbandonedByTheStallTimer) {
    REQUIRE_GAME_SERVER();
    ASSERT_TRUE(download.Begin(StartWebDownload(VoluxTest::ServerUrl("/stall/gen/10"), WString(), 1024), WString(),
                               &Collect, &received));
    EXPECT_EQ(download.Check(0), SetupDownload::_CHECK_WAITING);
    // With nothing arriving, 5001 ms after the first check is past the stall time, and the
    // download is dropped.
    EXPECT_EQ(download.Check(5001), SetupDownload::_CHECK_ABANDONED);
    EXPECT_FALSE(download.IsRunning());
}

} // namespace
} // namespace Volux
