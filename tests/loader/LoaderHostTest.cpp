/*
 * Exercises LoaderHost and the loader checks end to end. Each test copies a prebuilt test library
 * into a scratch folder and lists its digest on a Deployment. It then points a host at it with
 * SetLoaderPath and SetLoader and drives it in the order Prepare, Start, Tick, Forward, Shutdown.
 * The test plug-ins record what the host asked of them in the TestPluginCalls environment
 * variable; PluginCalls reads it back, and the fixture clears it around every test. Download,
 * mirror, stall and revocation tests need the local game server and poll the host, since Prepare
 * only begins a fetch.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "Common/Compression.h"
#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/Environment.h"
#include "Platform/WideText_win32.h"
#include "Support/FileProbe.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "TestPublisher.h"
#include "loader/LoaderCheck.h"
#include "loader/LoaderHost.h"
#include "Platform/File.h"

namespace Volux {
namespace {

using VoluxTest::ScratchFolder;

std::string Narrow(const WString& text) {
    std::string result;
    for (int i = 0; i < text.Length(); i++)
        result.push_back(text[i] < 128 ? char(text[i]) : '?');
    return result;
}

// What the recording test plug-in noted so far.
std::string PluginCalls() {
    // Starts as the empty string so that an unset variable, for which the call fails, reads as an
    // empty log.
    wchar_t calls[4096] = L"";
    GetEnvironmentVariableW(L"TestPluginCalls", calls, 4096);
    return Narrow(WString(EnginePtr(calls)));
}

// Test libraries sit beside the test program.
WString BesideProgram(const char16_t* name) {
    // Keeps everything before the last backslash of the program's own path and appends name, so
    // C:\t\tests.exe with u"a.dll" gives C:\t\a.dll.
    WString path = FileSystem::ProgramPath();
    const int slash = path.FindLastChar(u'\\');
    return Format(u"%ls\\%ls", path.Substring(0, slash).Text(), name);
}

// Points the host at the library file in place through a local address and prepares it, with
// window as the host window: true when the library is ready to start.
bool PrepareLocal(LoaderHost& host, const WString& path, HWND window = nullptr) {
    // The host's own copy and the local address name the same file, so Prepare finds it in place
    // and the empty digest is accepted, as the local-file cases below show.
    host.SetLoaderPath(path);
    host.SetLoader(Format(u"local:\\%ls", path.Text()), u"");
    return host.Prepare(window);
}

// Gives every test a fresh scratch folder and Deployment, and resets the process-wide state that
// the host and plug-ins read: the call log and the micro-client entry.
class LoaderHostTest : public testing::Test {
protected:
    void SetUp() override {
        // Every test writes into the scratch folder, so there is no point going on without it.
        ASSERT_TRUE(scratch.IsReady());
        // A null value deletes the variable, so each test's call log starts empty.
        SetEnvironmentVariableW(L"TestPluginCalls", nullptr);
        // The micro-client entry changes what Start passes to the plug-in, so one test's setting
        // must not reach the next.
        Environment::Remove(u"[MICRO-CLIENT]");
        // Refusal messages are built from this name, which is why the expected texts end in
        // "contact help desk".
        deployment.supportAddress = u"help desk";
    }
    // Cleared again so a later test in the same process never sees this test's calls.
    void TearDown() override { SetEnvironmentVariableW(L"TestPluginCalls", nullptr); }

    // Puts a test library in place as the loader file; its digest is accepted when listed.
    WString Install(const char16_t* library, bool listed = true) {
        // Every install uses the same name, so a second Install in one test replaces the first
        // file.
        const WString path = scratch.At(u"volux3d.lod");
        EXPECT_TRUE(FileSystem::CopyFile(BesideProgram(library), path));
        // An unlisted install leaves its digest off loaderDigests, so Start refuses it as an
        // unknown build.
        if (listed)
            deployment.loaderDigests.Append(ChecksumText(FileSystem::FileDigest(path)));
        return path;
    }

    ScratchFolder scratch;
    Deployment deployment;
};

// The foaparam value is split on '|', empty pieces are dropped and the pluginver pair is appended.
// For example, "||a||" keeps only "a" and gives "a|pluginver|0x00010006", and "|" gives just the
// pair.
TEST(LoaderPluginVersion, FoaparamGetsTheHostVersion) {
    const struct {
        const char16_t* value;
        const char* expected;
    } cases[] = {
        {u"", "pluginver|0x00010006"},
        {u"a|b", "a|b|pluginver|0x00010006"},
        {u"|a|b|", "a|b|pluginver|0x00010006"},
        {u"||a||", "a|pluginver|0x00010006"},
        {u"|", "pluginver|0x00010006"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(WithPluginVersion(WString(c.value))), c.expected) << Narrow(WString(c.value));
}

// Signer names must match exactly: a change of case or a trailing space fails. Digests match
// regardless of hex letter case, but a change in the last digit (…ef to …ee) or an empty digest
// fails.
TEST(LoaderCheck, SignersAndBuildsMustBeOnTheDeploymentLists) {
    Deployment deployment;
    deployment.publisherNames.Append(u"Example Games Ltd");
    deployment.loaderDigests.Append(u"0123456789abcdef0123456789abcdef");
    const struct {
        const char16_t* signer;
        bool trusted;
    } signers[] = {{u"Example Games Ltd", true}, {u"example games ltd", false}, {u"Example Games Ltd ", false},
                   {u"", false}, {u"Other", false}};
    for (const auto& c : signers)
        EXPECT_EQ(IsTrustedSigner(WString(c.signer), deployment), c.trusted) << Narrow(WString(c.signer));
    const struct {
        const char16_t* digest;
        bool known;
    } digests[] = {{u"0123456789abcdef0123456789abcdef", true}, {u"0123456789ABCDEF0123456789ABCDEF", true},
                   {u"0123456789abcdef0123456789abcdee", false}, {u"", false}};
    for (const auto& c : digests)
        EXPECT_EQ(IsKnownLoaderDigest(WString(c.digest), deployment), c.known) << Narrow(WString(c.digest));
    // An empty list accepts nothing.
    EXPECT_FALSE(IsTrustedSigner(u"Example Games Ltd", Deployment()));
}

// Prepare is ready without fetching when the file on disk matches the given digest in either case,
// or when the address is local. A remote address with an empty digest starts a download instead,
// and the port 9 address is then never answered.
TEST_F(LoaderHostTest, APresentFileWithTheExpectedDigestIsReadyWithoutDownload) {
    const WString path = Install(u"test_plugin_full.dll");
    const struct {
        const char* name;
        WString address;
        WString digest;
        bool ready;
    } cases[] = {
        {"digest matches", u"http://127.0.0.1:9/volux3d.lod", ChecksumText(FileSystem::FileDigest(path)), true},
        {"digest in capitals", u"http://127.0.0.1:9/volux3d.lod",
         [&] { WString d = ChecksumText(FileSystem::FileDigest(path)); WString up; for (int i = 0; i < d.Length(); i++) up.AppendChar(d[i] >= u'a' && d[i] <= u'f' ? char16_t(d[i] - 32) : d[i]); return up; }(),
         true},
        {"local file", Format(u"local:\\%ls", path.Text()), u"", true},
        {"missing local file, digest matches", u"local://C:\\nowhere\\volux3d.lod",
         ChecksumText(FileSystem::FileDigest(path)), true},
        {"empty digest", u"http://127.0.0.1:9/volux3d.lod", u"", false},
    };
    for (const auto& c : cases) {
        LoaderHost host(deployment);
        host.SetLoaderPath(path);
        host.SetLoader(c.address, c.digest);
        EXPECT_EQ(host.Prepare(nullptr), c.ready) << c.name;
        // In every case HasDownload is the reverse of ready: a Prepare that is not ready has begun
        // a fetch.
        EXPECT_EQ(host.HasDownload(), !c.ready) << c.name;
        if (c.ready) {
            // Progress is exactly 1.0 when the file was already in place.
            EXPECT_EQ(host.DownloadProgress(), 1.0f) << c.name;
        }
        // Each host is shut down before the next case builds its own on the same file.
        host.Shutdown();
    }
}

TEST_F(LoaderHostTest, StartCreatesSetsUpAndRendersOnlyOnceAFrameIsReady) {
    const WString path = Install(u"test_plugin_full.dll");
    LoaderHost host(deployment);
    Array<GameParameter> parameters;
    parameters.Append({u"server", u"127.0.0.1:9000"});
    // Only this first foaparam gets the version pair: "|x|" reaches setup as
    // "x|pluginver|0x00010006".
    parameters.Append({u"foaparam", u"|x|"});
    // The second foaparam is passed unchanged, as "y".
    parameters.Append({u"foaparam", u"y"});
    // An empty name ends the list, so neither it nor the following "after" parameter reaches
    // setup.
    parameters.Append({u"", u"ignored"});
    parameters.Append({u"after", u"ignored"});
    host.SetGameParameters(parameters);
    ASSERT_TRUE(PrepareLocal(host, path));
    ASSERT_TRUE(host.Start());
    EXPECT_TRUE(host.IsLoaded());
    // create comes first, then one setup per parameter, in list order.
    EXPECT_EQ(PluginCalls(), "create;setup server=127.0.0.1:9000;setup foaparam=x|pluginver|0x00010006;setup foaparam=y;");

    // No message reaches the plug-in before its first rendered frame.
    EXPECT_EQ(host.Forward(WM_KEYDOWN, 65, 0), 0);
    // The plug-in updates on each tick and renders only on the third, so two ticks leave
    // IsRendering false.
    host.Tick();
    host.Tick();
    EXPECT_FALSE(host.IsRendering());
    host.Tick();
    EXPECT_TRUE(host.IsRendering());
    // Forward returns 1 once the plug-in has rendered a frame and takes the message.
    EXPECT_EQ(host.Forward(WM_KEYDOWN, 65, 0), 1);
    const std::string calls = PluginCalls();
    // The first "message" in the log is this forwarded one (256 is WM_KEYDOWN, 65 its wParam), so
    // the earlier Forward never reached the plug-in.
    EXPECT_EQ(calls.find("message"), calls.find("message 256 65"));
    // Checks the order: three updates, then render, then the message.
    EXPECT_NE(calls.find("update;update;update;render;message 256 65;"), std::string::npos) << calls;

    // The guard names the library while it is loaded and is gone after.
    HMODULE module = GetModuleHandleW(WidePtr(path.Text()));
    ASSERT_NE(module, nullptr);
    // The guard name is the module handle in lower-case hex, so a handle at 0x7ff812340000 gives
    // [VoluxLoader-7ff812340000].
    const WString guard = Format(u"[VoluxLoader-%llx]", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)));
    WString value;
    EXPECT_TRUE(Environment::Get(guard, value));
    host.Shutdown();
    EXPECT_NE(PluginCalls().find("delete;"), std::string::npos);
    // After Shutdown the guard may be removed or left empty; both count as gone.
    EXPECT_FALSE(Environment::Get(guard, value) && !value.IsEmpty());
    // The host's load was the only one, so the module is no longer mapped.
    EXPECT_EQ(GetModuleHandleW(WidePtr(path.Text())), nullptr);
}

// Inside the micro-client, foaparam reaches setup as given, "|x|" with its bars kept and no
// version pair added.
TEST_F(LoaderHostTest, TheVersionRuleIsLeftOutInsideTheMicroClient) {
    const WString path = Install(u"test_plugin_full.dll");
    Environment::Set(u"[MICRO-CLIENT]", u"00000001");
    LoaderHost host(deployment);
    Array<GameParameter> parameters;
    parameters.Append({u"foaparam", u"|x|"});
    host.SetGameParameters(parameters);
    ASSERT_TRUE(PrepareLocal(host, path));
    ASSERT_TRUE(host.Start());
    EXPECT_EQ(PluginCalls(), "create;setup foaparam=|x|;");
    host.Shutdown();
    // Removed here as well as in SetUp, so later tests in the process start without it.
    Environment::Remove(u"[MICRO-CLIENT]");
}

TEST_F(LoaderHostTest, LibrariesThatCannotStart) {
    // staysLoaded is true only for the refused-creation case, where the library loaded and create
    // returned a refusal; the other failures unload before Start returns. An empty message means
    // the failure gives no text.
    const struct {
        const char* name;
        const char16_t* library;
        bool listed;
        bool staysLoaded;
        const char* message;
    } cases[] = {
        {"unknown build", u"test_plugin_full.dll", false, false, "Invalid loader, contact help desk"},
        {"entry point missing", u"test_plugin_no_render.dll", true, false, ""},
        {"creation refused", u"test_plugin_refuse.dll", true, true, ""},
        {"not a program library", nullptr, true, false, ""},
        // A listed digest does not rescue a signature that fails.
        {"changed after signing", u"signed_tampered.dll", true, false, "Invalid signature of loader, contact help desk"},
        {"signed by a stranger", u"signed_stranger.dll", true, false, "Invalid signature of loader, contact help desk"},
    };
    for (const auto& c : cases) {
        WString path;
        if (c.library != nullptr) {
            // Installed under the same name in each case; only the unknown build is left unlisted.
            path = Install(c.library, c.listed);
        } else {
            // A file that starts with MZ but is not a real library, with its digest listed, so the
            // checks pass and only the load in Start fails.
            path = scratch.At(u"volux3d.lod");
            ASSERT_TRUE(scratch.Put(u"volux3d.lod", "MZ but not really a library"));
            deployment.loaderDigests.Append(ChecksumText(FileSystem::FileDigest(path)));
        }
        LoaderHost host(deployment);
        // Prepare succeeds in every case because the address is local; the refusals happen in
        // Start.
        ASSERT_TRUE(PrepareLocal(host, path)) << c.name;
        EXPECT_FALSE(host.Start()) << c.name;
        EXPECT_EQ(host.IsLoaded(), c.staysLoaded) << c.name;
        EXPECT_EQ(Narrow(host.Message()), c.message) << c.name;
        host.Shutdown();
        // Whatever the failure, nothing of the library stays mapped after Shutdown.
        EXPECT_EQ(GetModuleHandleW(WidePtr(path.Text())), nullptr) << c.name;
        // The fixture's deployment serves every case, so this case's listed digest is cleared
        // before the next Install.
        deployment.loaderDigests.Clear();
    }
}

// A guard for the library's handle that already holds a value makes Start refuse before create is
// called.
TEST_F(LoaderHostTest, ALibraryAnotherHostRunsIsRefused) {
    const WString path = Install(u"test_plugin_full.dll");
    // Loading it first means the host's own load returns this same handle, so the guard name the
    // host builds matches the one set here.
    HMODULE module = LoadLibraryW(WidePtr(path.Text()));
    ASSERT_NE(module, nullptr);
    const WString guard = Format(u"[VoluxLoader-%llx]", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)));
    Environment::Set(guard, u"elsewhere");
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    EXPECT_FALSE(host.Start());
    EXPECT_FALSE(host.IsLoaded());
    EXPECT_EQ(PluginCalls(), "");
    host.Shutdown();
    // Only the host's own reference went: ours still holds the library.
    EXPECT_EQ(GetModuleHandleW(WidePtr(path.Text())), module);
    Environment::Remove(guard);
    // Releases the test's reference, the last one, once the guard is gone.
    FreeLibrary(module);
}

// Polls the download until it is written or the time is up.
bool PollUntilWritten(LoaderHost& host, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // Subtracting unsigned tick counts gives the right elapsed time even when GetTickCount wraps.
    while (GetTickCount() - start < milliseconds) {
        if (host.PollDownload())
            return true;
        host.Tick();
        Sleep(20);
    }
    return false;
}

TEST_F(LoaderHostTest, DownloadsWalkTheMirrorsUntilTheDigestMatches) {
    REQUIRE_GAME_SERVER();
    const int size = 5000;
    const std::string body = VoluxTest::Pattern(0, size);
    const WString digest = ChecksumText(ComputeMd5(body.data(), body.size()));
    // The tick count makes the tag unique to this run, so only this test's lines are picked out of
    // the shared server log.
    const std::string tag = "mirrors" + std::to_string(GetTickCount());
    LoaderHost host(deployment);
    host.SetLoaderPath(scratch.At(u"volux3d.lod"));
    // The first address corrupts what it sends; the mirror (another loopback address) does not.
    host.SetLoader(VoluxTest::ServerUrl("/corrupt-on=127.0.0.1/gen/" + std::to_string(size)), digest);
    Array<WString> mirrors;
    mirrors.Append(u"127.0.0.2");
    host.SetMirrors(mirrors);
    host.SetReportAddress(VoluxTest::ServerUrl("/report?tag=" + tag));
    // Prepare only begins the fetch; the mirror walk happens while polling.
    EXPECT_FALSE(host.Prepare(nullptr));
    ASSERT_TRUE(PollUntilWritten(host, 10000));
    EXPECT_EQ(host.MirrorIndex(), 1);
    EXPECT_EQ(scratch.Get(u"volux3d.lod"), body);
    // The report points reach the server, in the order sent (one connection, one at a time):
    // once the last is logged, the first is too. Waited for without a tight deadline.
    const DWORD reportStart = GetTickCount();
    // Waits for the pf=1 line, the last one sent; the existing comment explains why the pf=0 line
    // is then there too.
    while (VoluxTest::LogLinesWith(VoluxTest::ServerLog(), tag + "&pf=1").empty() && GetTickCount() - reportStart < 20000) {
        host.Tick();
        Sleep(20);
    }
    const std::string reports = VoluxTest::LogLinesWith(VoluxTest::ServerLog(), tag);
    EXPECT_NE(reports.find(tag + "&pf=0"), std::string::npos) << reports;
    EXPECT_NE(reports.find(tag + "&pf=1"), std::string::npos) << reports;
    host.Shutdown();
}

TEST_F(LoaderHostTest, TheHostHeaderKeepsTheAddressPort) {
    REQUIRE_GAME_SERVER();
    // The server's redirect is built from the Host header: without the port it leads to the
    // scheme's default port, where nothing answers.
    const int size = 5000;
    const std::string body = VoluxTest::Pattern(0, size);
    LoaderHost host(deployment);
    host.SetLoaderPath(scratch.At(u"volux3d.lod"));
    // One redirect stands between the request and the body; it only leads back if the host kept
    // the port in the Host header.
    host.SetLoader(VoluxTest::ServerUrl("/redirect=1/gen/" + std::to_string(size)),
                   ChecksumText(ComputeMd5(body.data(), body.size())));
    EXPECT_FALSE(host.Prepare(nullptr));
    // Only the body reached through the redirect can be written, so success shows that the port
    // was kept.
    EXPECT_TRUE(PollUntilWritten(host, 10000));
    EXPECT_EQ(scratch.Get(u"volux3d.lod"), body);
    host.Shutdown();
}

// A body that never arrives and a 150 ms stall window make the host move to the next address once
// per window. It goes from 0, the original, to mirrors 1 to 3, then wraps to 0 and 1: the walk
// "012301".
TEST_F(LoaderHostTest, AStalledDownloadMovesToTheNextMirrorEachWindow) {
    REQUIRE_GAME_SERVER();
    LoaderHost host(deployment);
    host.SetLoaderPath(scratch.At(u"volux3d.lod"));
    host.SetLoader(VoluxTest::ServerUrl("/stall/gen/100"), u"00000000000000000000000000000000");
    Array<WString> mirrors;
    mirrors.Append(u"127.0.0.2");
    mirrors.Append(u"127.0.0.3");
    mirrors.Append(u"127.0.0.4");
    host.SetMirrors(mirrors);
    host.SetStallWindow(150);
    EXPECT_FALSE(host.Prepare(nullptr));
    // The walk begins with the index in use right after Prepare.
    std::string walk = std::to_string(host.MirrorIndex());
    const DWORD start = GetTickCount();
    // Six entries are enough to see the wrap, and 10 seconds bounds the wait if the walk stalls.
    while (walk.size() < 6 && GetTickCount() - start < 10000) {
        // Nothing is ever written, so each poll reports false.
        EXPECT_FALSE(host.PollDownload());
        // Indices here are single digits, so comparing with the last character minus '0' detects
        // each change.
        if (host.MirrorIndex() != walk.back() - '0') {
            walk += std::to_string(host.MirrorIndex());
            EXPECT_NE(Narrow(host.DownloadAddress()).find("127.0.0." + std::to_string(host.MirrorIndex() + 1)),
                      std::string::npos);
        }
        Sleep(10);
    }
    EXPECT_EQ(walk, "012301");
    host.Shutdown();
}

// The list entry for a file: its digest, then the message when there is one.
std::string RevocationEntry(const Md5Digest& digest, const char* message) {
    // An entry is the 16 raw digest bytes. When there is a message, they are followed by its
    // character count as 4 little-endian bytes, then each character as two bytes, low byte first.
    // For example, "x" adds 01 00 00 00 78 00.
    std::string entry(reinterpret_cast<const char*>(digest.bytes), _MD5_DIGEST_SIZE);
    if (message == nullptr)
        return entry;
    const uint32_t count = uint32_t(strlen(message));
    for (int i = 0; i < 4; i++)
        entry.push_back(char((count >> (8 * i)) & 0xFF));
    for (const char* c = message; *c != 0; c++) {
        entry.push_back(*c);
        entry.push_back(0);
    }
    return entry;
}

TEST_F(LoaderHostTest, ARevokedLibraryIsStoppedWithTheListsMessage) {
    REQUIRE_GAME_SERVER();
    const WString path = Install(u"test_plugin_full.dll");
    Md5Digest other;
    // Changing a byte gives a digest for entries meant to name some other build.
    other.bytes[0] = 1;
    const struct {
        const char* name;
        std::string list;
        bool stopped;
        const char* message;
    } cases[] = {
        {"not listed", RevocationEntry(other, "other"), false, ""},
        {"listed with a message", RevocationEntry(other, "x") + RevocationEntry(FileSystem::FileDigest(path), "Banned build"),
         true, "Banned build"},
        {"listed without a message", RevocationEntry(FileSystem::FileDigest(path), nullptr), true,
         "Illegle loader, contact help desk"},
        {"empty list", "", false, ""},
    };
    // The list is written to the file the test server answers /dev/bl with.
    const WString served = BesideProgram(u"served\\bl");
    for (const auto& c : cases) {
        ASSERT_TRUE(FileSystem::WriteFile(served, c.list.data(), _dword(c.list.size()))) << c.name;
        // Set on the fixture's deployment before the host is built from it.
        deployment.revocationAddress = VoluxTest::ServerUrl("/dev/bl");
        LoaderHost host(deployment);
        ASSERT_TRUE(PrepareLocal(host, path)) << c.name;
        // Start succeeds before the list is read; any stop comes later, in a tick.
        ASSERT_TRUE(host.Start()) << c.name;
        // The check ends the list's download in the tick that reads the list: wait for that,
        // not for a time, so a slow fetch is never taken for a library that was let run.
        const DWORD start = GetTickCount();
        while (host.HasDownload() && GetTickCount() - start < 20000) {
            host.Tick();
            Sleep(10);
        }
        ASSERT_FALSE(host.HasDownload()) << c.name << ": the list was never read";
        // A listed build is stopped and unloaded, and carries the list's message or, for an entry
        // with none, a built-in text ending in the support name.
        EXPECT_EQ(host.IsStopped(), c.stopped) << c.name;
        EXPECT_EQ(host.IsLoaded(), !c.stopped) << c.name;
        EXPECT_EQ(Narrow(host.Message()), c.message) << c.name;
        // A stopped library gets no messages; either way the list is not fetched again.
        if (c.stopped) {
            EXPECT_EQ(host.Forward(WM_KEYDOWN, 65, 0), 0) << c.name;
        }
        host.Tick();
        EXPECT_FALSE(host.HasDownload()) << c.name;
        host.Shutdown();
    }
    FileSystem::DeleteFile(served);
}

TEST_F(LoaderHostTest, LocalAddressesNameTheLibraryInEitherSpelling) {
    const WString path = Install(u"test_plugin_full.dll");
    const struct {
        const char* name;
        WString address;
    } cases[] = {
        {"backslash", Format(u"local:\\%ls", path.Text())},
        {"slashes", Format(u"local://%ls", path.Text())},
        {"slashes, padded", Format(u" \tlocal://%ls\t ", path.Text())},
    };
    for (const auto& c : cases) {
        LoaderHost host(deployment);
        // The game folder's own file is missing: only the local address can make it ready.
        host.SetLoaderPath(scratch.At(u"missing.lod"));
        host.SetLoader(c.address, u"");
        EXPECT_TRUE(host.Prepare(nullptr)) << c.name;
        EXPECT_FALSE(host.HasDownload()) << c.name;
        // The host takes the local file's path as its own, instead of the missing.lod path it was
        // given.
        EXPECT_EQ(Narrow(host.LoaderPath()), Narrow(path)) << c.name;
        host.Shutdown();
    }
}

// A signed library whose publisher name and key are listed starts with no digest listed. While it
// is loaded the host holds the file so others cannot change it, and it lets go of the file at
// Shutdown.
TEST_F(LoaderHostTest, ASignedLibraryIsHeldUnchangedFromItsCheckUntilUnloaded) {
    // Left unlisted, so only the signature can let it start.
    const WString path = Install(u"signed_publisher.dll", false);
    deployment.publisherNames.Append(VOLUX_TEST_PUBLISHER_NAME);
    deployment.publisherKeys.Append(VOLUX_TEST_PUBLISHER_KEY);
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    ASSERT_TRUE(host.Start());
    EXPECT_FALSE(VoluxTest::OthersCanChange(path));
    host.Shutdown();
    // Deleting succeeds only once the host has released the file.
    EXPECT_TRUE(FileSystem::DeleteFile(path));
}

TEST_F(LoaderHostTest, ALibraryPlantedBesideTheLoaderIsNeverLoaded) {
    const WString path = Install(u"test_plugin_imports.dll");
    // A copy of test_planted.dll sits in the scratch folder, which is the library's folder and,
    // after ChangeDirectory, also the current folder.
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"test_planted.dll"), scratch.At(u"test_planted.dll")));
    // The planted library would set this variable if its code ran.
    SetEnvironmentVariableW(L"TestPlantedRan", nullptr);
    // Neither beside the library nor in the current folder.
    const WString before = FileSystem::ChangeDirectory(scratch.At(u"."));
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    EXPECT_FALSE(host.Start());
    EXPECT_FALSE(host.IsLoaded());
    host.Shutdown();
    // Restores the folder the test run started in.
    FileSystem::ChangeDirectory(before);
    // A size of 0 means the variable was never set, so the planted code never ran.
    EXPECT_EQ(GetEnvironmentVariableW(L"TestPlantedRan", nullptr, 0), 0u);
    // The planted library was not loaded either.
    EXPECT_EQ(GetModuleHandleW(L"test_planted.dll"), nullptr);
}

TEST_F(LoaderHostTest, ALocalAddressOutsideTheInstallFolderIsRefused) {
    const WString path = Install(u"test_plugin_full.dll");
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"game")));
    LoaderHost host(deployment);
    // The host's own file is to live in scratch\game, while the local address names
    // scratch\volux3d.lod, outside that folder.
    host.SetLoaderPath(scratch.At(u"game\\volux3d.lod"));
    host.SetLoader(Format(u"local:\\%ls", path.Text()), u"");
    // Not taken: the host looks for its own file, which is missing, and would download.
    EXPECT_FALSE(host.Prepare(nullptr));
    // LoaderPath stays the host's own path and never becomes the local file.
    EXPECT_NE(Narrow(host.LoaderPath()), Narrow(path));
    EXPECT_FALSE(host.Start());
    host.Shutdown();
}

// A local address to an absent file stops the host in Prepare with a message and starts no
// download. This holds even with a mirror and a 1 ms stall window.
TEST_F(LoaderHostTest, AMissingLocalLibraryStopsWithAMessageInsteadOfRetrying) {
    VoluxTest::LogCapture log;
    LoaderHost host(deployment);
    host.SetLoaderPath(scratch.At(u"volux3d.lod"));
    host.SetLoader(Format(u"local:\\%ls", scratch.At(u"absent.lod").Text()), u"");
    Array<WString> mirrors;
    mirrors.Append(u"127.0.0.2");
    host.SetMirrors(mirrors);
    // With a 1 ms window any running download would move to the mirror almost at once, so
    // MirrorIndex staying 0 shows nothing was fetched.
    host.SetStallWindow(1);
    EXPECT_FALSE(host.Prepare(nullptr));
    EXPECT_TRUE(host.IsStopped());
    EXPECT_FALSE(host.HasDownload());
    EXPECT_NE(Narrow(host.Message()).find("help desk"), std::string::npos) << Narrow(host.Message());
    // Lets the 1 ms window pass before polling.
    Sleep(5);
    EXPECT_FALSE(host.PollDownload());
    EXPECT_FALSE(host.HasDownload()) << "no retry";
    EXPECT_EQ(host.MirrorIndex(), 0);
    // The trace log names the missing loader file.
    EXPECT_NE(log.trace.find(u"[MC] Loader file "), std::u16string::npos);
    // A refresh prepares the library afresh: the file may be there now.
    ASSERT_TRUE(scratch.Put(u"absent.lod", "MZ"));
    // A local file is not checked against a digest in Prepare, so these two bytes are enough for
    // ready.
    EXPECT_TRUE(host.Prepare(nullptr));
    EXPECT_FALSE(host.IsStopped());
    EXPECT_TRUE(host.Message().IsEmpty());
    host.Shutdown();
}

TEST_F(LoaderHostTest, ALibraryThatRefusedCreationIsNeverDriven) {
    // This plug-in refuses create, so Start fails while the library stays loaded until Shutdown.
    const WString path = Install(u"test_plugin_refuse.dll");
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    EXPECT_FALSE(host.Start());
    // Ticks must neither update nor render a plug-in that refused creation.
    for (int i = 0; i < 4; i++)
        host.Tick();
    EXPECT_EQ(host.Forward(WM_KEYDOWN, 65, 0), 0);
    // Asked again, it still does not run.
    EXPECT_FALSE(host.Start());
    EXPECT_FALSE(host.IsRendering());
    // create is the only call the plug-in ever received, even after the second Start.
    EXPECT_EQ(PluginCalls(), "create;");
    host.Shutdown();
}

TEST_F(LoaderHostTest, WithoutAHostWindowThePluginNeverHoldsTheInput) {
    const WString path = Install(u"test_plugin_full.dll");
    // Clears the focus so no window of this thread holds it.
    SetFocus(nullptr);
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    ASSERT_TRUE(host.Start());
    for (int i = 0; i < 5; i++)
        host.Tick();
    EXPECT_TRUE(host.IsRendering());
    // Message 6 with wParam 1 is WM_ACTIVATE with WA_ACTIVE, which the plug-in must not get
    // without a host window.
    EXPECT_EQ(PluginCalls().find("message 6 1"), std::string::npos) << PluginCalls();
    host.Shutdown();
    // A second Shutdown on a host that is already shut down must not fail or crash.
    host.Shutdown();  // twice is harmless
}

// A plain window standing in for the loader host window.
HWND MakeHostWindow() {
    // A visible 200 by 150 popup of the system STATIC class, owned by this program.
    return CreateWindowExW(0, L"STATIC", L"host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST_F(LoaderHostTest, APluginThatEndsItsWindowFromItsFrameLeavesTheHostSound) {
    const WString path = Install(u"test_plugin_full.dll");
    // TestPluginAction tells the plug-in which of the three ways to end its window from a frame.
    for (const char16_t* action : {u"destroy", u"close", u"quit"}) {
        SetEnvironmentVariableW(L"TestPluginCalls", nullptr);
        SetEnvironmentVariableW(L"TestPluginAction", WidePtr(action));
        HWND window = MakeHostWindow();
        ASSERT_NE(window, nullptr);
        LoaderHost host(deployment);
        ASSERT_TRUE(PrepareLocal(host, path, window));
        ASSERT_TRUE(host.Start());
        // Six ticks pass the first render, so the action has run.
        for (int i = 0; i < 6; i++)
            host.Tick();
        EXPECT_TRUE(host.IsRendering()) << Narrow(WString(action));
        // Shut down twice to check that the second call is harmless after the window is gone.
        host.Shutdown();
        host.Shutdown();
        EXPECT_EQ(GetModuleHandleW(WidePtr(path.Text())), nullptr) << Narrow(WString(action));
        // The action may already have destroyed the window.
        if (IsWindow(window))
            DestroyWindow(window);
        MSG message;
        // Drains whatever the action left queued, so it cannot reach the next case or a later
        // test.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    SetEnvironmentVariableW(L"TestPluginAction", nullptr);
}

// A launcher window that passes what it receives on to the host, as the game's windows do.
LoaderHost* sReceivingHost = nullptr;
LRESULT CALLBACK PassOnReceived(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Only WM_KEYDOWN and messages from WM_USER up are handed to the host; ForwardReceived decides
    // which reach the plug-in.
    if (sReceivingHost != nullptr && (message == WM_KEYDOWN || message >= WM_USER))
        return sReceivingHost->ForwardReceived(message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

// Sends from a second thread: a private WM_USER+501 with wParam 2 and a WM_KEYDOWN with wParam 3,
// each waiting up to 5 seconds. Neither must reach the plug-in.
DWORD WINAPI SendFromAnotherThread(void* window) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(static_cast<HWND>(window), WM_USER + 501, 2, 0, SMTO_BLOCK, 5000, &result);
    SendMessageTimeoutW(static_cast<HWND>(window), WM_KEYDOWN, 3, 0, SMTO_BLOCK, 5000, &result);
    return 0;
}

// Only messages sent from this thread, and posted system messages, are passed to the plug-in.
// Posted private messages and anything sent from another thread are kept back.
TEST_F(LoaderHostTest, OnlyWhatThisThreadSentOrTheSystemPostedReachesThePlugin) {
    const WString path = Install(u"test_plugin_full.dll");
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &PassOnReceived;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VoluxLoaderTestReceiver";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"VoluxLoaderTestReceiver", L"host", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    LoaderHost host(deployment);
    ASSERT_TRUE(PrepareLocal(host, path));
    ASSERT_TRUE(host.Start());
    for (int i = 0; i < 3; i++)
        host.Tick();
    // Three ticks reach the first render, after which the host passes messages on.
    ASSERT_TRUE(host.IsRendering());
    sReceivingHost = &host;
    const auto pump = [] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    };
    // Clears the log of the create, setup, update and render calls so it holds only messages.
    SetEnvironmentVariableW(L"TestPluginCalls", nullptr);
    SendMessageW(window, WM_USER + 500, 1, 0);          // sent here: passed on
    PostMessageW(window, WM_USER + 500, 4, 0);          // posted private: kept
    PostMessageW(window, WM_KEYDOWN, 5, 0);             // posted system message: passed on
    pump();
    SendMessageW(window, WM_USER + 500, 4, 0);          // the same values, now sent here: passed on
    HANDLE thread = CreateThread(nullptr, 0, &SendFromAnotherThread, window, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Pumping while waiting lets the other thread's sends be delivered to this thread's window.
    while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT)
        pump();  // takes the other thread's sends in
    CloseHandle(thread);
    // 1524 is WM_USER+500 (WM_USER is 1024) and 256 is WM_KEYDOWN, so the log shows wParams 1, 5
    // and 4 in the order they arrived.
    EXPECT_EQ(PluginCalls(), "message 1524 1;message 256 5;message 1524 4;");
    sReceivingHost = nullptr;
    host.Shutdown();
    DestroyWindow(window);
    pump();
}

// A locked library file is kept; the download goes beside it under a second name that carries
// the thread id, and that copy is deleted at shutdown.
TEST_F(LoaderHostTest, ALockedLibraryFileGetsASecondName) {
    REQUIRE_GAME_SERVER();
    const int size = 3000;
    const std::string body = VoluxTest::Pattern(0, size);
    const WString digest = ChecksumText(ComputeMd5(body.data(), body.size()));
    // The thread id is written as 8 lower-case hex digits before the last dot of the file name, or
    // at its end when the name has no dot; a dot in the folder is not used. For example, id 0x1a2b
    // gives volux3d-00001a2b.lod and lib.tar-00001a2b.lod.
    const unsigned id = unsigned(GetCurrentThreadId());
    const struct {
        const char16_t* folder;
        const char16_t* name;
        WString second;
    } cases[] = {
        {u"plain", u"volux3d.lod", Format(u"volux3d-%.8x.lod", id)},
        {u"dotted.v2", u"volux3d", Format(u"volux3d-%.8x", id)},
        {u"dotted.v3", u"lib.tar.lod", Format(u"lib.tar-%.8x.lod", id)},
    };
    for (const auto& c : cases) {
        const WString folder = scratch.At(c.folder);
        ASSERT_TRUE(FileSystem::CreateDirectories(folder));
        const WString path = Format(u"%ls\\%ls", folder.Text(), c.name);
        ASSERT_TRUE(FileSystem::WriteFile(path, "old", 3));
        // Read access with read-only sharing keeps the host from writing or replacing the file, so
        // the download must go under the second name.
        HANDLE lock = CreateFileW(WidePtr(path.Text()), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        LoaderHost host(deployment);
        host.SetLoaderPath(path);
        host.SetLoader(VoluxTest::ServerUrl("/gen/" + std::to_string(size)), digest);
        EXPECT_FALSE(host.Prepare(nullptr));
        ASSERT_TRUE(PollUntilWritten(host, 10000)) << Narrow(path);
        const WString second = Format(u"%ls\\%ls", folder.Text(), c.second.Text());
        EXPECT_EQ(Narrow(host.LoaderPath()), Narrow(second));
        ByteBuffer written;
        EXPECT_TRUE(FileSystem::ReadFile(second, written));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data), written.size), body);
        host.Shutdown();
        // The second copy is deleted at Shutdown, while the locked original stays in place.
        EXPECT_FALSE(FileSystem::IsFile(second)) << Narrow(second);
        CloseHandle(lock);
        EXPECT_TRUE(FileSystem::IsFile(path));
    }
}

// The library file holds a block packed by PackBuffer, and Prepare expands it in place only when
// it unpacks whole and matches the digest. The cases cut it to 16 bytes, drop its last 7 bytes, or
// flip bits in its middle byte, and no case leaves volux3d.lod.tmp behind.
TEST_F(LoaderHostTest, ACompressedLibraryFileIsExpandedInPlaceOnlyWhenSound) {
    const std::string plain = VoluxTest::Pattern(0, 4000);
    const WString digest = ChecksumText(ComputeMd5(plain.data(), plain.size()));
    ByteBuffer packed;
    packed.Append(plain.data(), _dword(plain.size()));
    ASSERT_TRUE(PackBuffer(packed, false));
    const std::string block(reinterpret_cast<const char*>(packed.data), packed.size);
    std::string lying = block;
    // XOR with 0x5A changes bits in the middle byte without changing the block's length.
    lying[lying.size() / 2] = char(lying[lying.size() / 2] ^ 0x5A);
    const struct {
        const char* name;
        std::string file;
        bool ready;
    } cases[] = {
        {"sound block", block, true},
        {"truncated to the header", block.substr(0, 16), false},
        {"truncated body", block.substr(0, block.size() - 7), false},
        {"damaged body", lying, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(scratch.Put(u"volux3d.lod", c.file));
        LoaderHost host(deployment);
        host.SetLoaderPath(scratch.At(u"volux3d.lod"));
        // An address nothing listens on: a failed check must not depend on a server.
        host.SetLoader(u"http://127.0.0.1:9/volux3d.lod", digest);
        EXPECT_EQ(host.Prepare(nullptr), c.ready) << c.name;
        // The temporary expanded copy is gone whether the expansion was kept or thrown away.
        EXPECT_FALSE(FileSystem::IsFile(scratch.At(u"volux3d.lod.tmp"))) << c.name;
        if (c.ready) {
            // A sound block replaces the file with its expanded content.
            EXPECT_EQ(scratch.Get(u"volux3d.lod"), plain) << c.name;
        }
        host.Shutdown();
    }
}

// Another program holds the packed library open (allowing deletion, as a scanner or an
// indexer does): the expanded copy cannot take its name, and the library must survive that.
// Deleting first and then moving would leave a name that vanishes with the other handle.
TEST_F(LoaderHostTest, AnExpansionThatCannotReplaceTheLibraryKeepsIt) {
    const std::string plain = VoluxTest::Pattern(0, 4000);
    ByteBuffer packed;
    packed.Append(plain.data(), _dword(plain.size()));
    ASSERT_TRUE(PackBuffer(packed, false));
    const std::string block(reinterpret_cast<const char*>(packed.data), packed.size);
    const WString path = scratch.At(u"volux3d.lod");
    ASSERT_TRUE(scratch.Put(u"volux3d.lod", block));
    // Read, write and delete sharing lets the host open the file, but this open handle can keep
    // another file from taking its name.
    HANDLE other = CreateFileW(WidePtr(path.Text()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    LoaderHost host(deployment);
    host.SetLoaderPath(path);
    host.SetLoader(u"http://127.0.0.1:9/volux3d.lod", ChecksumText(ComputeMd5(plain.data(), plain.size())));
    // Whether the replace succeeds depends on the system, so the result is kept and the file is
    // checked against it.
    const bool ready = host.Prepare(nullptr);
    host.Shutdown();
    // Closed before reading, so the check sees the file as the host left it.
    CloseHandle(other);
    // Expanded when the system let the new file take the name, else packed as it was.
    EXPECT_EQ(scratch.Get(u"volux3d.lod"), ready ? plain : block);
    EXPECT_FALSE(FileSystem::IsFile(scratch.At(u"volux3d.lod.tmp")));
}

// Whatever the server does, every call on the UI thread returns at once.
TEST_F(LoaderHostTest, AServerThatMisbehavesNeverHoldsTheUiThread) {
    REQUIRE_GAME_SERVER();
    // A port that accepts no connection when the server offers one; otherwise the test falls back
    // to port 9 on loopback.
    const std::string blackHole = VoluxTest::ServerPort("BLACKHOLE");
    const struct {
        const char* name;
        WString address;
    } cases[] = {
        {"never answers", VoluxTest::ServerUrl("/stall/gen/100")},
        {"stops after the headers", VoluxTest::ServerUrl("/stall-after=10/gen/100")},
        {"redirects to another scheme", VoluxTest::ServerUrl("/location=ftp/gen/100")},
        {"over-long location", VoluxTest::ServerUrl("/location=huge/gen/100")},
        {"redirects for ever", VoluxTest::ServerUrl("/loop/gen/100")},
        {"never accepts", blackHole.empty() ? WString(u"http://127.0.0.1:9/x") : VoluxTest::WideOf("http://127.0.0.1:" + blackHole + "/x")},
    };
    // The statistics and revocation addresses point at stalling paths too, so none of the host's
    // requests can answer.
    Deployment slow = deployment;
    slow.statisticsEndpoint = VoluxTest::ServerUrl("/stall/");
    slow.revocationAddress = VoluxTest::ServerUrl("/stall/dev/bl");
    for (const auto& c : cases) {
        LoaderHost host(slow);
        host.SetLoaderPath(scratch.At(u"volux3d.lod"));
        host.SetLoader(c.address, u"00000000000000000000000000000000");
        Array<WString> mirrors;
        mirrors.Append(u"127.0.0.2");
        host.SetMirrors(mirrors);
        host.SetReportAddress(VoluxTest::ServerUrl("/stall/report?x=1"));
        // A 100 ms window makes mirror switches happen inside the timed calls during the 600 ms
        // loop.
        host.SetStallWindow(100);
        DWORD longest = 0;
        // Records the longest single call, since one slow call is enough to hold the thread.
        auto timed = [&](auto call) {
            const DWORD start = GetTickCount();
            call();
            const DWORD spent = GetTickCount() - start;
            longest = spent > longest ? spent : longest;
        };
        timed([&] { EXPECT_FALSE(host.Prepare(nullptr)) << c.name; });
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 600) {
            timed([&] { EXPECT_FALSE(host.PollDownload()) << c.name; });
            timed([&] { host.Tick(); });
            Sleep(10);
        }
        timed([&] { host.Shutdown(); });
        // No call, Shutdown included, may take 500 ms or more.
        EXPECT_LT(longest, 500u) << c.name;
        // No body ever arrives whole, so the loader file is never created.
        EXPECT_FALSE(FileSystem::IsFile(scratch.At(u"volux3d.lod"))) << c.name;
    }
}

} // namespace
} // namespace Volux
