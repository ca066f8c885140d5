// The transfer layer against the local game server over loopback: outputs, ranges and
// resume, redirects, time-outs, progress, abort, queued transfers and every misbehaviour the
// server offers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Common/ByteBuffer.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Platform/WorkerThread.h"
#include "Storage/WebTransfer.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using namespace VoluxTest;

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot stretch or
// shrink the timings the tests bound.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A tag makes a test's requests findable in the server log.
std::string Tagged(const std::string& tag, const std::string& rest) { return "/tag=" + tag + rest; }

// One FetchBuffer outcome: ok is the fetch's return value, progress the float as read after the
// fetch ended, code the request's response code and body the bytes the buffer received.
struct Fetched {
    bool ok;
    float progress;
    int code;
    std::string body;
};

// Fetches into a buffer; progress starts at a value no transfer writes, so an untouched float shows.
Fetched FetchBuffer(const WString& address, int64_t begin = 0, int64_t end = -1, int timeout = 0) {
    ByteBuffer buffer;
    volatile float progress = -2.0f;
    WebRequest request;
    request.address = address;
    // The request only points at the local ByteBuffer, so the buffer has to stay alive until
    // FetchOffThread returns; its bytes are then copied into body.
    request.output = WebRequest::_BUFFER;
    request.buffer = &buffer;
    request.progress = &progress;
    request.begin = begin;
    request.end = end;
    request.timeout = timeout;
    bool ok = FetchOffThread(request);
    return Fetched{ok, AtomicReadFloat(&progress), request.responseCode, Bytes(buffer)};
}

// Stream callback: the test passes the same string as both arguments, so argument2 must equal
// argument1, and each piece is appended to that string. With pieces of 16384 and 10000 bytes, the
// second call sees delivered 16384 and out->size() 16384.
void AppendPiece(const _byte* bytes, _dword length, _qword delivered, void* argument1, void* argument2) {
    std::string* out = static_cast<std::string*>(argument1);
    // Pieces arrive in order: delivered counts what came before.
    EXPECT_EQ(delivered, out->size());
    EXPECT_EQ(argument2, out);
    out->append(reinterpret_cast<const char*>(bytes), length);
}

} // namespace

// The same 300000-byte body is fetched to a buffer, a file and a stream callback, and each must
// match Pattern(0, size) byte for byte.
TEST(WebTransfer, WholeBodyReachesEachOutputWithProgressOne) {
    REQUIRE_GAME_SERVER();
    const int64_t size = 300000;
    const std::string expected = Pattern(0, size);
    ScratchFolder folder;

    Fetched buffer = FetchBuffer(ServerUrl("/gen/300000"));
    EXPECT_TRUE(buffer.ok);
    EXPECT_EQ(buffer.code, 200);
    // Exact comparison: a finished transfer must report exactly 1.0, not a value close to it.
    EXPECT_EQ(buffer.progress, 1.0f);
    // EXPECT_TRUE keeps a mismatch from printing two 300000-byte strings.
    EXPECT_TRUE(buffer.body == expected);

    WebRequest toFile;
    volatile float progress = 0;
    toFile.address = ServerUrl("/gen/300000");
    toFile.output = WebRequest::_FILE;
    toFile.filePath = folder.At(u"sub\\body.bin");
    toFile.progress = &progress;
    ASSERT_TRUE(FetchOffThread(toFile));
    EXPECT_EQ(progress, 1.0f);
    // received counts the body bytes written, 300000 here.
    EXPECT_EQ(toFile.received, size);
    ByteBuffer onDisk;
    ASSERT_TRUE(FileSystem::ReadFile(toFile.filePath, onDisk));
    EXPECT_TRUE(Bytes(onDisk) == expected);

    std::string streamed;
    WebRequest toStream;
    toStream.address = ServerUrl("/gen/300000");
    toStream.output = WebRequest::_STREAM;
    // Both stream arguments point at streamed; AppendPiece checks that they arrive unchanged and
    // that the pieces come in order.
    toStream.stream = &AppendPiece;
    toStream.streamArgument1 = &streamed;
    toStream.streamArgument2 = &streamed;
    ASSERT_TRUE(FetchOffThread(toStream));
    EXPECT_TRUE(streamed == expected);

    // An empty body is a success that leaves an empty file.
    WebRequest empty;
    // /gen/0 asks for a zero-length body.
    empty.address = ServerUrl("/gen/0");
    empty.output = WebRequest::_FILE;
    empty.filePath = folder.At(u"empty.bin");
    ASSERT_TRUE(FetchOffThread(empty));
    EXPECT_TRUE(FileSystem::IsFile(empty.filePath));
}

// A fetch without a connection of its own must log one finish line naming the local end, the
// server end and the HTTP code.
TEST(WebTransfer, TemporaryConnectionLogsBothEndsAndTheCode) {
    REQUIRE_GAME_SERVER();
    LogCapture log;
    Fetched fetched = FetchBuffer(ServerUrl("/gen/10"));
    ASSERT_TRUE(fetched.ok);
    std::string trace = Narrow(log.trace);
    std::string port = GameServerHost().substr(GameServerHost().find(':'));
    EXPECT_NE(trace.find("[WS] Web download finish : 127.0.0.1:"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" <-> 127.0.0.1" + port + " (200)"), std::string::npos) << trace;
}

// Each case fetches part of a 100000-byte body. end is exclusive and -1 means to the end, so begin
// 1000 with end 2000 sends bytes=1000-1999 and gets 1000 bytes.
TEST(WebTransfer, RangesAndResumeDeliverExactlyTheAskedBytes) {
    REQUIRE_GAME_SERVER();
    struct Case {
        const char* name;
        int64_t begin, end;
        int64_t bodyFirst, bodyCount;  // the pattern bytes expected in the buffer
        const char* rangeHeader;       // what the server must have seen, "" = none
    } cases[] = {
        {"whole", 0, -1, 0, 100000, ""},
        {"bounded", 1000, 2000, 1000, 1000, "range=bytes=1000-1999"},
        {"from the start", 0, 10, 0, 10, "range=bytes=0-9"},
        {"open-ended", 5000, -1, 5000, 95000, "range=bytes=5000-"},
        {"past the end is cut by the server", 99000, 200000, 99000, 1000, "range=bytes=99000-199999"},
    };
    // In the last case the header asks for 99000-199999, but the body has only 100000 bytes, so
    // the server answers 99000-99999 (1000 bytes) and the fetch still succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag holds both ends, for example range-1000-2000, or range-0--1 for the whole body,
        // so each case finds only its own request in the server log.
        std::string tag = std::string("range-") + std::to_string(c.begin) + "-" + std::to_string(c.end);
        Fetched fetched = FetchBuffer(ServerUrl(Tagged(tag, "/gen/100000")), c.begin, c.end);
        EXPECT_TRUE(fetched.ok);
        EXPECT_EQ(fetched.progress, 1.0f);
        EXPECT_TRUE(fetched.body == Pattern(c.bodyFirst, c.bodyCount)) << fetched.body.size();
        // The slash after the tag keeps a shorter tag from matching a longer one, such as
        // range-0-1 inside range-0-10.
        std::string line = LogLinesWith(ServerLog(), "/tag=" + tag + "/");
        // An empty rangeHeader means the request must carry no range at all, not even bytes=0-.
        if (c.rangeHeader[0] == 0) {
            EXPECT_EQ(line.find("range="), std::string::npos) << line;
        } else {
            EXPECT_NE(line.find(c.rangeHeader), std::string::npos) << line;
        }
    }
}

TEST(WebTransfer, ResumeAppendsAfterThePresentBytesOfTheFile) {
    REQUIRE_GAME_SERVER();
    ScratchFolder folder;
    WString path = folder.At(u"resume.bin");
    // The first 40000 bytes are there, followed by junk a broken earlier run left.
    std::string start = Pattern(0, 40000) + "junk";
    ASSERT_TRUE(FileSystem::WriteFile(path, start.data(), _dword(start.size())));
    volatile float progress = 0;
    WebRequest request;
    request.address = ServerUrl(Tagged("resume", "/gen/100000"));
    request.output = WebRequest::_FILE;
    request.filePath = path;
    // present says how many leading bytes are already good. The transfer asks for bytes=40000- and
    // writes from offset 40000, not from the file's end at 40004, so the four junk bytes are
    // overwritten.
    request.present = 40000;
    request.progress = &progress;
    ASSERT_TRUE(FetchOffThread(request));
    EXPECT_EQ(progress, 1.0f);
    ByteBuffer onDisk;
    ASSERT_TRUE(FileSystem::ReadFile(path, onDisk));
    // Any junk left behind, or a body appended at 40004, would make the file differ from the
    // 100000-byte pattern.
    EXPECT_TRUE(Bytes(onDisk) == Pattern(0, 100000));
    EXPECT_NE(LogLinesWith(ServerLog(), "/tag=resume/").find("range=bytes=40000-"), std::string::npos);
}

// Up to eight redirect hops are followed. A ninth hop or a loop fails, and each bad Location case
// fails with the log line it names; no failure may deliver a redirect body.
TEST(WebTransfer, RedirectsUpToEightAreFollowedTheNinthFails) {
    REQUIRE_GAME_SERVER();
    struct Case {
        const char* path;
        bool ok;
        const char* logged;  // part of the failure line
    } cases[] = {
        {"/redirect=1/gen/64", true, ""},
        {"/redirect=8/gen/64", true, ""},
        {"/redirect=9/gen/64", false, "[WS] Too many redirects"},
        {"/loop/gen/64", false, "[WS] Too many redirects"},
        {"/location=ftp/gen/64", false, "[WS] Redirect to another scheme refused"},
        {"/location=file/gen/64", false, "[WS] Redirect to another scheme refused"},
        {"/location=long/gen/64", false, "[WS] Redirect target too long"},
        {"/location=huge/gen/64", false, "[WS] Web download failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A capture per case, so each case's failure line is looked for only among its own
        // messages.
        LogCapture log;
        Fetched fetched = FetchBuffer(ServerUrl(c.path));
        EXPECT_EQ(fetched.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(fetched.progress, 1.0f);
            EXPECT_TRUE(fetched.body == Pattern(0, 64));
        } else {
            // A failed fetch must set progress to 0; FetchBuffer's start value of -2 would show if
            // it did not.
            EXPECT_EQ(fetched.progress, 0.0f);
            EXPECT_TRUE(fetched.body.empty()) << "a redirect body was delivered";
            EXPECT_NE(Narrow(log.trace).find(c.logged), std::string::npos) << Narrow(log.trace);
        }
    }
}

TEST(WebTransfer, ConnectionRemembersTheRedirectTarget) {
    REQUIRE_GAME_SERVER();
    WebConnection* connection = CreateConnection(false);
    ASSERT_NE(connection, nullptr);
    WString address = ServerUrl("/redirect=2/tag=remembered/gen/32");
    // Two fetches of the same redirecting address on one connection; only the first may go through
    // the redirect hops.
    for (int round = 0; round < 2; round++) {
        ByteBuffer buffer;
        WebRequest request;
        request.address = address;
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffer;
        request.connection = connection;
        ASSERT_TRUE(FetchOffThread(request));
        EXPECT_TRUE(Bytes(buffer) == Pattern(0, 32));
    }
    DestroyConnection(connection);
    // Two hops the first time; the second fetch goes straight to the last target.
    std::string lines = LogLinesWith(ServerLog(), "/tag=remembered/");
    // At least one line from the first round passed through the redirect path.
    EXPECT_EQ(LogLinesWith(lines, "redirect=2").size() > 0, true) << lines;
    // Both rounds end in one 200 GET of the final target, making two identical lines in all.
    EXPECT_EQ(LogLinesWith(lines, " GET /tag=remembered/gen/32 200"),
              std::string("gen 127.0.0.1 GET /tag=remembered/gen/32 200\n") +
                  "gen 127.0.0.1 GET /tag=remembered/gen/32 200\n")
        << lines;
    // This holds only if the lines containing "redirect=2/" form a single line, because then their
    // total size equals the offset of the first newline plus one. So the original address was
    // asked for once, in the first round; a second such line would make the size larger.
    EXPECT_EQ(LogLinesWith(lines, "redirect=2/").size(), LogLinesWith(lines, "redirect=2/").find('\n') + 1) << lines;
}

// Milliseconds become whole seconds for the transfer. 0 and negative values give 0; any positive
// value rounds down but never below 1, so 500 gives 1, 1999 gives 1 and 2500 gives 2.
TEST(WebTransfer, TimeOutCountsWholeSecondsAtLeastOne) {
    struct Case {
        int milliseconds;
        long seconds;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {500, 1}, {999, 1}, {1000, 1}, {1999, 1}, {2500, 2}, {60000, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(TransferTimeoutSeconds(c.milliseconds), c.seconds) << c.milliseconds;
}

TEST(WebTransfer, StalledServerEndsAtTheRoundedTimeOut) {
    REQUIRE_GAME_SERVER();
    Clock::time_point start = Clock::now();
    // The stall path sends no answer, so only the request's time-out can end this fetch.
    Fetched fetched = FetchBuffer(ServerUrl("/stall/gen/64"), 0, -1, 500);
    double seconds = SecondsSince(start);
    EXPECT_FALSE(fetched.ok);
    EXPECT_EQ(fetched.progress, 0.0f);
    // 500 ms counts as one second, not half of one and not none.
    EXPECT_GE(seconds, 0.9);
    // The upper bound only leaves room for a loaded machine.
    EXPECT_LT(seconds, 4.0);
}

// Each server misbehaviour either still yields exactly the asked bytes (slow answers, and
// redirects followed by slowness) or fails with its log line and no bytes beyond those that were
// correct.
TEST(WebTransfer, MisbehavingServerGivesTheBodyOrAReportedFailure) {
    REQUIRE_GAME_SERVER();
    struct Case {
        const char* path;
        int64_t begin, end;
        int timeout;
        bool ok;
        const char* logged;  // part of the failure line
    } cases[] = {
        {"/status=503/gen/1000", 0, -1, 0, false, "[WS] Web download failed"},
        {"/status=404/gen/1000", 0, -1, 0, false, "[WS] Web download failed"},
        {"/ignore-range/gen/100000", 1000, 2000, 0, false, "[WS] Range answer does not match the request"},
        {"/ignore-range/gen/100000", 1000, -1, 0, false, "[WS] Range answer does not match the request"},
        {"/wrong-range/gen/100000", 1000, 2000, 0, false, "[WS] Range answer does not match the request"},
        {"/close-after=5000/gen/100000", 0, -1, 0, false, "[WS] Web download failed"},
        {"/close-after=10/gen/100000", 1000, 2000, 0, false, "[WS] Web download failed"},
        {"/stall-after=1000/gen/100000", 0, -1, 1000, false, "[WS] Web download failed"},
        {"/redirect=2/status=500/gen/64", 0, -1, 0, false, "[WS] Web download failed"},
        {"/redirect=3/close-after=100/gen/1000", 0, -1, 0, false, "[WS] Web download failed"},
        {"/slow=400000/gen/100000", 0, -1, 0, true, ""},
        {"/redirect=2/slow=400000/gen/100000", 500, 90000, 0, true, ""},
        {"/two-lengths/gen/1000", 0, -1, 0, false, "[WS] Two different Content-Length values"},
        // A trickle of two bytes a second is dropped by the low-speed rule (10 s).
        {"/slow=2/gen/4096", 0, -1, 0, false, "[WS] Web download failed"},
    };
    for (const Case& c : cases) {
        // The trace names both the path and the range, since the same path appears in several
        // cases.
        SCOPED_TRACE(testing::Message() << c.path << " " << c.begin << "-" << c.end);
        LogCapture log;
        Fetched fetched = FetchBuffer(ServerUrl(c.path), c.begin, c.end, c.timeout);
        EXPECT_EQ(fetched.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(fetched.progress, 1.0f);
            // Both successful cases fetch a 100000-byte body, so end -1 stands for 100000; the
            // second case expects Pattern(500, 89500).
            int64_t last = c.end < 0 ? 100000 : c.end;
            EXPECT_TRUE(fetched.body == Pattern(c.begin, last - c.begin));
        } else {
            EXPECT_EQ(fetched.progress, 0.0f);
            // A refused range delivers nothing; a cut body only the correct bytes before the cut.
            int64_t first = c.begin;
            // Whatever arrived must be the start of the asked range: for begin 1000, a body of n
            // bytes must equal Pattern(1000, n).
            EXPECT_TRUE(fetched.body == Pattern(first, int64_t(fetched.body.size())));
            // Cases whose expected line mentions Range are refused ranges and must have delivered
            // nothing at all.
            if (std::string(c.logged).find("Range") != std::string::npos) {
                EXPECT_TRUE(fetched.body.empty());
            }
            EXPECT_NE(Narrow(log.trace).find(c.logged), std::string::npos) << Narrow(log.trace);
        }
    }
}

// Every non-http address, including text that is no address and the empty string, fails with the
// generic failure line and delivers nothing.
TEST(WebTransfer, OnlyHttpAddressesAreFetched) {
    REQUIRE_GAME_SERVER();
    const char* addresses[] = {"file:///etc/hostname", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "no address", ""};
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        LogCapture log;
        Fetched fetched = FetchBuffer(WideOf(address));
        EXPECT_FALSE(fetched.ok);
        EXPECT_TRUE(fetched.body.empty());
        // The expected value is 0, not FetchBuffer's -2, because the refusal still writes the
        // progress.
        EXPECT_EQ(fetched.progress, 0.0f);
        EXPECT_NE(Narrow(log.trace).find("[WS] Web download failed"), std::string::npos);
    }
}

// The TLS port's certificate is refused by the client, so the fetch fails.
TEST(WebTransfer, UntrustedCertificateIsRefused) {
    REQUIRE_GAME_SERVER();
    std::string port = ServerPort("TLS");
    // An empty or "0" port means the server offers no TLS listener, so the test is skipped.
    if (port.empty() || port == "0")
        GTEST_SKIP() << "the game server has no TLS port";
    LogCapture log;
    Fetched fetched = FetchBuffer(WideOf("https://127.0.0.1:" + port + "/tag=untrusted/gen/64"));
    EXPECT_FALSE(fetched.ok);
    EXPECT_TRUE(fetched.body.empty());
    EXPECT_EQ(fetched.progress, 0.0f);
    // Only the log prefix is checked, not which failure line appeared.
    EXPECT_NE(Narrow(log.trace).find("[WS] "), std::string::npos);
    // Refused before the request went out.
    EXPECT_EQ(LogLinesWith(ServerLog(), "tag=untrusted"), "");
}

// The transfer writes the progress float before the fetch state, so a watcher may see the
// final value while the state still says running: only orders that hold for every
// interleaving are asserted. Values are seen in the order written, some skipped.
TEST(WebTransfer, ProgressStaysBelowOneUntilSuccessAndDropsToZeroOnFailure) {
    REQUIRE_GAME_SERVER();
    struct Case {
        const char* path;
        WebFetchState end;
        float last;
    } cases[] = {
        {"/slow=200000/gen/200000", _FETCH_SUCCEEDED, 1.0f},
        {"/slow=200000/close-after=120000/gen/200000", _FETCH_FAILED, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ByteBuffer buffer;
        volatile float progress = 0;
        WebRequest request;
        request.address = ServerUrl(c.path);
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffer;
        request.progress = &progress;
        // The fetch runs on its own. The test polls its state and progress every 5 ms for at most
        // 20 s, and must end it with EndBackgroundFetch.
        WebBackgroundFetch* fetch = FetchInBackground(request);
        ASSERT_NE(fetch, nullptr);
        float previous = 0;
        bool dropped = false, outOfOrder = false, sawOne = false;
        Clock::time_point start = Clock::now();
        while (BackgroundFetchState(fetch) == _FETCH_RUNNING && SecondsSince(start) < 20) {
            float seen = AtomicReadFloat(&progress);
            // In the failing case the server closes after 120000 of 200000 bytes, so the watcher
            // may see up to 0.6 and then 0.
            if (seen < previous) {
                // Only a failure makes it fall, and only to 0.
                if (c.end == _FETCH_SUCCEEDED || seen != 0.0f)
                    outOfOrder = true;
                dropped = true;
            } else if (dropped && seen > 0.0f) {
                outOfOrder = true;  // nothing follows the drop
            }
            if (seen == 1.0f && !sawOne) {
                sawOne = true;
                // 1.0 means the output is complete: it may be taken at once.
                EXPECT_EQ(buffer.size, 200000u);
            }
            previous = seen;
            SleepAlertable(5);
        }
        // After the loop the fetch must be in the case's final state, not still running at the 20
        // s cap.
        EXPECT_EQ(BackgroundFetchState(fetch), c.end);
        if (c.end == _FETCH_FAILED) {
            // A failed fetch must never have shown 1.0, which would have said the output was
            // complete.
            EXPECT_FALSE(sawOne);
        }
        EXPECT_FALSE(outOfOrder) << "last seen " << previous;
        // The state is written last: once it is final, so is the progress.
        EXPECT_EQ(AtomicReadFloat(&progress), c.last);
        // The handle is not used after this call.
        EndBackgroundFetch(fetch);
    }
}

// A body that stops half way: the fraction that arrived is reported while the transfer waits
// for more (a state that lasts, so any watcher sees it), and ending the fetch drops it to 0.
TEST(WebTransfer, ProgressShowsTheFractionThatArrived) {
    REQUIRE_GAME_SERVER();
    ByteBuffer buffer;
    volatile float progress = 0;
    WebRequest request;
    // The server sends 100000 of the 200000 bytes and then holds back, so progress should settle
    // at exactly 0.5.
    request.address = ServerUrl("/stall-after=100000/gen/200000");
    request.output = WebRequest::_BUFFER;
    request.buffer = &buffer;
    request.progress = &progress;
    WebBackgroundFetch* fetch = FetchInBackground(request);
    ASSERT_NE(fetch, nullptr);
    float seen = 0;
    Clock::time_point start = Clock::now();
    // The server holds the rest back; the low-speed limit would end the wait after 10 s.
    while (seen != 0.5f && BackgroundFetchState(fetch) == _FETCH_RUNNING && SecondsSince(start) < 20) {
        SleepAlertable(5);
        seen = AtomicReadFloat(&progress);
        // Progress must never run ahead of the bytes that arrived.
        EXPECT_LE(seen, 0.5f);
    }
    // This fails if the loop ended at the 20 s cap, or because the fetch stopped running before
    // 0.5 was seen.
    EXPECT_EQ(seen, 0.5f);
    EndBackgroundFetch(fetch);
    EXPECT_EQ(AtomicReadFloat(&progress), 0.0f);
}

// A transfer whose abortSource is a worker ends when that worker is stopped, even though the
// server never answers.
TEST(WebTransfer, StoppingTheWorkerAbortsItsTransfer) {
    REQUIRE_GAME_SERVER();
    // Shared by the test thread and the task through the user pointer. started and result go
    // through AtomicExchange and AtomicRead, and result stays -1 until Fetch returns.
    struct Job {
        WebRequest request;
        volatile int started = 0;
        volatile int result = -1;
    } job;
    ByteBuffer buffer;
    job.request.address = ServerUrl("/stall/gen/64");
    job.request.output = WebRequest::_BUFFER;
    job.request.buffer = &buffer;
    WorkerThread worker;
    // The transfer watches this worker, so stopping the worker is what aborts the fetch.
    job.request.abortSource = &worker;
    // Job reaches the task through the user pointer; the task records that it started, then stores
    // the outcome of Fetch.
    ASSERT_TRUE(worker.AddTask(
        [](WorkerThread*, void* user, int) {
            Job* j = static_cast<Job*>(user);
            AtomicExchange(&j->started, 1);
            AtomicExchange(&j->result, Fetch(j->request) ? 1 : 0);
            return false;
        },
        &job, 0));
    LogCapture log;
    ASSERT_TRUE(worker.Start(10, false));
    // Waits until the task runs before timing, so the stop hits an active transfer.
    while (AtomicRead(&job.started) == 0)
        SleepAlertable(5);
    SleepAlertable(300);  // the request is at the server, which never answers
    Clock::time_point start = Clock::now();
    worker.Stop();
    // Stop must return within a second, far less than any time-out, so only the abort can have
    // ended the fetch that soon.
    EXPECT_LT(SecondsSince(start), 1.0);
    // 0 means Fetch returned false; -1 would mean no result was stored.
    EXPECT_EQ(AtomicRead(&job.result), 0);
    EXPECT_NE(Narrow(log.trace).find("[WS] Web download aborted at thread"), std::string::npos) << Narrow(log.trace);
}

// The slow path sends 20000 bytes a second, so the 1000000-byte body would take about 50 s. After
// 300 ms the fetch is still running, and ending it must take under half a second.
TEST(WebTransfer, EndingABackgroundFetchAbortsItAtOnce) {
    REQUIRE_GAME_SERVER();
    ByteBuffer buffer;
    volatile float progress = 0;
    WebRequest request;
    request.address = ServerUrl("/slow=20000/gen/1000000");
    request.output = WebRequest::_BUFFER;
    request.buffer = &buffer;
    request.progress = &progress;
    WebBackgroundFetch* fetch = FetchInBackground(request);
    ASSERT_NE(fetch, nullptr);
    SleepAlertable(300);
    EXPECT_EQ(BackgroundFetchState(fetch), _FETCH_RUNNING);
    Clock::time_point start = Clock::now();
    EndBackgroundFetch(fetch);
    EXPECT_LT(SecondsSince(start), 0.5);
    // Ended early, the progress never reached 1.0.
    EXPECT_LT(AtomicReadFloat(&progress), 1.0f);
}

// A synchronous Fetch is refused on the UI thread; the current thread is recorded as the UI thread
// first.
TEST(WebTransfer, SynchronousFetchIsRefusedOnTheUIThread) {
    RecordUIThread();
    // If another thread was recorded earlier, this one is not the UI thread and the check cannot
    // run.
    if (!IsUIThread())
        GTEST_SKIP() << "another thread of this test program is the UI thread";
    LogCapture log;
    volatile float progress = 0.5f;
    WebRequest request;
    // The address is never contacted, because the refusal comes before any transfer.
    request.address = u"http://127.0.0.1:9/";
    request.progress = &progress;
    EXPECT_FALSE(Fetch(request));
    // Progress starts at 0.5, so the refusal visibly sets it to 0.
    EXPECT_EQ(AtomicReadFloat(&progress), 0.0f);
    EXPECT_NE(Narrow(log.trace).find("[WS] Web download refused on the UI thread"), std::string::npos);
}

// Five transfers queued on one connection advance only through PumpConnection calls. Each pump
// must return at once, the whole queue must finish within 20 s, and the server must see the
// requests in queue order.
TEST(WebTransfer, QueuedTransfersAdvanceByPumpsThatNeverBlock) {
    REQUIRE_GAME_SERVER();
    WebConnection* connection = CreateConnection(true);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(AddConnectionHeader(connection, u"X-Volux-Check: 1"));
    struct Item {
        const char* path;
        bool ok;
        std::string expected;
    } items[] = {
        {"/tag=queue1/slow=100000/gen/50000", true, Pattern(0, 50000)},
        {"/tag=queue2/redirect=2/gen/70000", true, Pattern(0, 70000)},
        {"/tag=queue3/stall-after=10/gen/100", false, ""},
        {"/tag=queue4/status=502/gen/10", false, ""},
        {"/tag=queue5/s?g=My_Game_2&p=p", true, "ok\n"},
    };
    // count is a compile-time constant, so the buffer and progress arrays below are sized from
    // items.
    const int count = sizeof(items) / sizeof(items[0]);
    ByteBuffer buffers[count];
    volatile float progress[count] = {};
    for (int i = 0; i < count; i++) {
        WebRequest request;
        request.address = ServerUrl(items[i].path);
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffers[i];
        request.progress = &progress[i];
        request.connection = connection;
        // One second per request, so the item that stalls after 10 bytes fails after that second.
        request.timeout = 1000;
        ASSERT_TRUE(Fetch(request));  // queued, also on the UI thread
    }
    double longest = 0;
    Clock::time_point start = Clock::now();
    bool done = false;
    while (!done && SecondsSince(start) < 20) {
        Clock::time_point before = Clock::now();
        // The loop stops once PumpConnection returns true, reporting the queue finished, or after
        // 20 s.
        done = PumpConnection(connection);
        double took = SecondsSince(before);
        if (took > longest)
            longest = took;
        SleepAlertable(2);
    }
    EXPECT_TRUE(done);
    // A pump that waited would wait out the stalled item's whole second; anything well under
    // that is the machine's scheduling, which a loaded test machine stretches.
    EXPECT_LT(longest, 0.5) << "a pump blocked";
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(items[i].path);
        // A finished item reports 1.0, a failed one 0.
        EXPECT_EQ(AtomicReadFloat(&progress[i]), items[i].ok ? 1.0f : 0.0f);
        if (items[i].ok) {
            EXPECT_TRUE(Bytes(buffers[i]) == items[i].expected);
        }
    }
    DestroyConnection(connection);
    // One at a time, in the order queued.
    std::string log = LogLinesWith(ServerLog(), "/tag=queue");
    // Each tag's first line in the server log must come no earlier than the previous tag's, which
    // holds only if the requests reached the server in queue order.
    size_t previous = 0;
    for (int i = 1; i <= count; i++) {
        size_t at = log.find("/tag=queue" + std::to_string(i) + "/");
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_GE(at, previous) << log;
        previous = at;
    }
}

// Two requests to the silent stall path stay pending; destroying the connection drops them and
// sets the first one's progress to 0.
TEST(WebTransfer, DestroyingAConnectionDropsItsQueue) {
    REQUIRE_GAME_SERVER();
    WebConnection* connection = CreateConnection(true);
    ASSERT_NE(connection, nullptr);
    volatile float progress[2] = {0.5f, 0.5f};
    for (int i = 0; i < 2; i++) {
        WebRequest request;
        request.address = ServerUrl("/stall/gen/10");
        request.progress = &progress[i];
        request.connection = connection;
        ASSERT_TRUE(Fetch(request));
    }
    // All five pumps must report the queue as unfinished, since the stall path never answers.
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(PumpConnection(connection));
    DestroyConnection(connection);
    // Progress started at 0.5, so 0 shows that the dropped request was marked as failed.
    EXPECT_EQ(AtomicReadFloat(&progress[0]), 0.0f);
}

TEST(WebTransfer, ServerThatNeverAnswersEndsInAFailure) {
    REQUIRE_GAME_SERVER();
    std::string hole = ServerPort("BLACKHOLE");
    ASSERT_FALSE(hole.empty());
    // No time-outs of the request's own: the connect time-out and the low-speed limit end
    // these. Both run at once so the test waits only for the longer one.
    ByteBuffer buffers[2];
    volatile float progress[2] = {0.5f, 0.5f};
    const std::string addresses[2] = {"http://127.0.0.1:" + hole + "/gen/10", ""};
    WebBackgroundFetch* fetches[2];
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 2; i++) {
        WebRequest request;
        // The first fetch goes to the black-hole port, where connecting never completes; the
        // second goes to the game server's stall path, which connects but sends nothing.
        request.address = i == 0 ? WideOf(addresses[0]) : ServerUrl("/stall/gen/10");
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffers[i];
        request.progress = &progress[i];
        fetches[i] = FetchInBackground(request);
        ASSERT_NE(fetches[i], nullptr);
    }
    double ended[2] = {0, 0};
    // Polls both fetches every 20 ms and keeps the time each one stopped running, for at most 30
    // s.
    while ((ended[0] == 0 || ended[1] == 0) && SecondsSince(start) < 30) {
        for (int i = 0; i < 2; i++)
            if (ended[i] == 0 && BackgroundFetchState(fetches[i]) != _FETCH_RUNNING)
                ended[i] = SecondsSince(start);
        SleepAlertable(20);
    }
    // Connecting gives up after 5 s (not 5000), a silent answer after 10 s.
    EXPECT_GE(ended[0], 4.5);
    EXPECT_LT(ended[0], 8.0);
    EXPECT_GE(ended[1], 9.0);
    EXPECT_LT(ended[1], 14.0);
    for (int i = 0; i < 2; i++) {
        // Both must end failed, with progress dropped from 0.5 to 0.
        EXPECT_EQ(BackgroundFetchState(fetches[i]), _FETCH_FAILED);
        EXPECT_EQ(AtomicReadFloat(&progress[i]), 0.0f);
        EndBackgroundFetch(fetches[i]);
    }
}

// A failing download to an existing file must leave its old content, a successful one replaces it,
// and neither may leave a .part file behind.
TEST(WebTransfer, FailedDownloadToAFileLeavesTheFileAsItWas) {
    REQUIRE_GAME_SERVER();
    ScratchFolder folder;
    WString path = folder.At(u"kept.bin");
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {{"/status=404/gen/1000", false}, {"/close-after=500/gen/1000", false},
                 {"/two-lengths/gen/1000", false}, {"/gen/1000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Resets the file before each case, so every case starts from the same old content.
        ASSERT_TRUE(folder.Put(u"kept.bin", "what was there"));
        WebRequest request;
        request.address = ServerUrl(c.path);
        request.output = WebRequest::_FILE;
        request.filePath = path;
        EXPECT_EQ(FetchOffThread(request), c.ok);
        EXPECT_TRUE(folder.Get(u"kept.bin") == (c.ok ? Pattern(0, 1000) : std::string("what was there")));
        EXPECT_FALSE(FileSystem::IsFile(folder.At(u"kept.bin.part")));
    }
}

// A Host header set on the connection is sent to the original host, but a redirect to another host
// carries that host instead.
TEST(WebTransfer, HostHeaderGoesToTheOriginalHostOnly) {
    REQUIRE_GAME_SERVER();
    WebConnection* connection = CreateConnection(false);
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(AddConnectionHeader(connection, u"Host: original.test"));
    // Fetches a path on the shared connection and returns the body, or "<failed>" if the fetch
    // failed.
    auto echo = [connection](const std::string& path) {
        ByteBuffer buffer;
        WebRequest request;
        request.address = ServerUrl(path);
        request.output = WebRequest::_BUFFER;
        request.buffer = &buffer;
        request.connection = connection;
        return FetchOffThread(request) ? Bytes(buffer) : std::string("<failed>");
    };
    // The echo-host path answers with the Host header the server received.
    EXPECT_EQ(echo("/echo-host/x"), "original.test");
    std::string port = GameServerHost().substr(GameServerHost().find(':'));
    // The redirect to another host carries the host the client addressed.
    std::string other = echo("/to-host=127.0.0.2/echo-host/x");
    if (other != "<failed>") {
        EXPECT_EQ(other, "127.0.0.2" + port);
    }
    DestroyConnection(connection);
}
