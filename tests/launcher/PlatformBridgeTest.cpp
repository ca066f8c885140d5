// The bridge against the stand-in platform library (launcher/platform-standin), which records
// every call it takes with what it was given: the library's folder, each failing step, the
// bytes of both messages and the release when the launcher record goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "CommandValues.h"
#include "Common/LittleEndian.h"
#include "Script/LuaScriptManager.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/LauncherScript.h"
#include "launcher/MainWindowMessages.h"
#include "launcher/PageCommands.h"
#include "launcher/PlatformBridge.h"
#include "launcher/PlatformMessage.h"
// After windows.h: it takes back the DeleteFile macro.
#include "Platform/File.h"

namespace Volux {
namespace {

using VoluxTest::LogCapture;
using VoluxTest::ScratchFolder;

// A variant of the stand-in, built beside the test program: "full", "no_create", "no_release".
WString StandInFolder(const char16_t* variant) {
    const WString programFolder = Path::DirectoryOf(FileSystem::ProgramPath(), true);
    return Path::JoinPath(Path::JoinPath(programFolder, u"platform"), variant);
}

struct Call {
    std::string tag;
    std::string payload;
};

class PlatformBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.IsReady());
        recordPath = scratch.At(u"record.bin");
        SetEnvironmentVariableW(L"VOLUX_PLATFORM_RECORD", reinterpret_cast<const wchar_t*>(recordPath.Text()));
        Fail(nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"VOLUX_PLATFORM_RECORD", nullptr);
        Fail(nullptr);
    }
    static void Fail(const wchar_t* step) { SetEnvironmentVariableW(L"VOLUX_PLATFORM_FAIL", step); }

    std::vector<Call> Calls() const {
        std::vector<Call> calls;
        const std::string bytes = scratch.Get(u"record.bin");
        if (bytes == "<missing>")
            return calls;
        size_t at = 0;
        while (at + 8 <= bytes.size()) {
            const _dword size = ReadU32LE(reinterpret_cast<const _byte*>(bytes.data() + at + 4));
            if (size > bytes.size() - at - 8) {
                ADD_FAILURE() << "record cut short";
                break;
            }
            calls.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
            at += 8 + size;
        }
        return calls;
    }
    // The tags of the record, space-separated.
    std::string Tags() const {
        std::string tags;
        for (const Call& call : Calls())
            tags += (tags.empty() ? "" : " ") + call.tag;
        return tags;
    }
    // The payload of the last call with the tag.
    std::string Last(const char* tag) const {
        std::string payload = "<none>";
        for (const Call& call : Calls())
            if (call.tag == tag)
                payload = call.payload;
        return payload;
    }
    void ClearRecord() { FileSystem::DeleteFile(recordPath); }

    ScratchFolder scratch;
    WString recordPath;
};

TEST_F(PlatformBridgeTest, EachFailingStepIsLoggedAndAnsweredFalse) {
    struct Case {
        const char* name;
        const char16_t* variant;  // null: a folder without the library
        const wchar_t* fail;
        const char16_t* logLine;
        const char* tags;  // the record while the bridge lives
        bool hasClient;
    } cases[] = {
        {"no library", nullptr, nullptr, u"[MC] Load QQGameProcMsgHelper library failed!", "", false},
        {"no create export", u"no_create", nullptr, u"[MC] Load QQGameProcMsgHelper function failed!", "", false},
        {"no object", u"full", L"create", u"[MC] Create tencent client object failed!", "make", false},
        // An object that could not be initialised is released at once, never used.
        {"init fails", u"full", L"init", u"[MC] Init tencent client fail", "make init free", false},
        {"connect fails", u"full", L"connect", u"[MC] Connect tencent client failed: room=7", "make init hand conn",
         true},
        {"connected", u"full", nullptr, u"[MC] Create tencent client object Success!", "make init hand conn", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecord();
        Fail(c.fail);
        LogCapture log;
        {
            PlatformBridge bridge;
            bridge.SetLibraryFolder(c.variant != nullptr ? StandInFolder(c.variant) : scratch.path);
            EXPECT_EQ(bridge.Create(u"room=7"), c.logLine == std::u16string(u"[MC] Create tencent client object Success!"));
            EXPECT_EQ(log.trace, std::u16string(c.logLine) + u"\n");
            EXPECT_EQ(Tags(), c.tags);
            EXPECT_EQ(bridge.HasClient(), c.hasClient);
        }
        // Whatever was made is released with the bridge, and the library unloaded.
        const std::string tags = Tags();
        if (c.hasClient) {
            EXPECT_EQ(tags, std::string(c.tags) + " free gone");
        } else if (c.variant != nullptr) {
            EXPECT_EQ(tags, std::string(c.tags) + (c.tags[0] == 0 ? "gone" : " gone"));
        }
        EXPECT_EQ(GetModuleHandleW(L"QQGameProcMsgHelper.dll"), nullptr);
    }
}

TEST_F(PlatformBridgeTest, MessagesReachTheLibraryByteForByte) {
    LogCapture log;
    PlatformBridge bridge;
    bridge.SetLibraryFolder(StandInFolder(u"full"));
    // What the system's code page makes of the texts is the bytes sent; the message layout in
    // each code page is PlatformMessageTest's.
    const char16_t* argument = u"room=支付é";
    ByteBuffer narrow;
    ASSERT_EQ(PlatformText(argument, _PLATFORM_CONNECT_BYTES, false, narrow), _PLATFORM_TEXT_DONE);
    ASSERT_TRUE(bridge.Create(argument));
    EXPECT_EQ(Last("conn"), std::string(reinterpret_cast<const char*>(narrow.data), narrow.size));

    ByteBuffer expected;
    ASSERT_TRUE(BuildPaymentMessage(u"order=支付&é", expected));
    EXPECT_TRUE(bridge.Pay(u"order=支付&é"));
    EXPECT_EQ(Last("send"), std::string(reinterpret_cast<const char*>(expected.data), expected.size));
    ASSERT_TRUE(BuildOpenPageMessage(5, 6, u"充值", u"http://p.example/支付", expected));
    EXPECT_TRUE(bridge.OpenPage(5, 6, u"充值", u"http://p.example/支付"));
    EXPECT_EQ(Last("send"), std::string(reinterpret_cast<const char*>(expected.data), expected.size));
    EXPECT_EQ(Tags(), "make init hand conn stat send stat send");
    EXPECT_EQ(log.trace,
              u"[MC] Create tencent client object Success!\n"
              u"[MC] Send msg to tencent client success!\n"
              u"[MC] Send msg to tencent client success!\n");

    // The library's error code; a client that dropped the connection; texts over the limits.
    struct Case {
        const char* name;
        const wchar_t* fail;
        std::u16string text;
        const char* tags;  // what the library saw of the two sends
        std::u16string logLines;
    } cases[] = {
        {"send fails", L"send", u"pay", "stat send stat send",
         u"[MC] Send msg to tencent client failed! Error Code:12\n"
         u"[MC] Send msg to tencent client failed! Error Code:12\n"},
        // Only the payment says why it was not sent.
        {"not connected", L"connected", u"pay", "stat stat", u"[MC] Client not connected\n"},
        {"too long", nullptr, std::u16string(65537, u'p'), "stat stat",
         u"[MC] Platform payment text longer than 65536 bytes refused\n"
         u"[MC] Platform page address longer than 2047 bytes refused\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearRecord();
        Fail(c.fail);
        log.Clear();
        EXPECT_FALSE(bridge.Pay(c.text.c_str()));
        EXPECT_FALSE(bridge.OpenPage(1, 2, u"n", c.text.c_str()));
        EXPECT_EQ(Tags(), c.tags);
        EXPECT_EQ(log.trace, c.logLines);
    }
}

TEST_F(PlatformBridgeTest, NeverTakesTheLibraryFromTheCurrentFolder) {
    // A library of that name where a download may land: the current folder, or a folder
    // named relative to it.
    ASSERT_TRUE(FileSystem::CopyFile(Path::JoinPath(StandInFolder(u"full"), u"QQGameProcMsgHelper.dll"),
                                     scratch.At(u"QQGameProcMsgHelper.dll")));
    VoluxTest::CurrentFolderGuard restore;
    ASSERT_TRUE(FileSystem::ChangeDirectory(scratch.path));
    SetEnvironmentVariableW(L"VOLUX_TEST_PLATFORM", reinterpret_cast<const wchar_t*>(StandInFolder(u"full").Text()));
    struct Case {
        const char16_t* folder;
        bool created;
        const char16_t* logLine;
    } cases[] = {
        {u"", false, u"[MC] Load QQGameProcMsgHelper library failed!"},  // the program's and the system's folders
        {u".", false, u"[MC] Platform library folder . is not a full path"},
        {u"%VOLUX_TEST_PLATFORM%", true, u"[MC] Create tencent client object Success!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VoluxTest::Narrow(c.folder));
        ClearRecord();
        LogCapture log;
        PlatformBridge bridge;
        bridge.SetLibraryFolder(c.folder);
        EXPECT_EQ(bridge.Create(u"room"), c.created);
        EXPECT_NE(log.trace.find(c.logLine), std::u16string::npos);
        EXPECT_EQ(Tags(), c.created ? "make init hand conn" : "");
        if (!c.created) {
            EXPECT_EQ(GetModuleHandleW(L"QQGameProcMsgHelper.dll"), nullptr);
        }
    }
    SetEnvironmentVariableW(L"VOLUX_TEST_PLATFORM", nullptr);
}

TEST_F(PlatformBridgeTest, AnOversizedArgumentLoadsNothing) {
    LogCapture log;
    PlatformBridge bridge;
    bridge.SetLibraryFolder(StandInFolder(u"full"));
    const std::u16string argument(_PLATFORM_CONNECT_BYTES + 1, u'a');
    EXPECT_FALSE(bridge.Create(argument.c_str()));
    EXPECT_FALSE(bridge.IsLoaded());
    EXPECT_NE(log.trace.find(u"[MC] Platform client argument longer than 2047 bytes"), std::u16string::npos);
    EXPECT_TRUE(bridge.Create(std::u16string(_PLATFORM_CONNECT_BYTES, u'a').c_str()));
    EXPECT_EQ(Last("conn").size(), size_t(_PLATFORM_CONNECT_BYTES));
}

TEST_F(PlatformBridgeTest, ACreateAgainReleasesTheClientBefore) {
    struct Case {
        const char16_t* variant;
        const char* tags;
    } cases[] = {
        {u"full", "make init hand conn free make init hand conn free gone"},
        // Without the releasing export the objects go with the library.
        {u"no_release", "make init hand conn make init hand conn gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VoluxTest::Narrow(c.variant));
        ClearRecord();
        {
            PlatformBridge bridge;
            bridge.SetLibraryFolder(StandInFolder(c.variant));
            EXPECT_TRUE(bridge.Create(u"first"));
            EXPECT_TRUE(bridge.Create(u"second"));
            EXPECT_EQ(Last("conn"), "second");
        }
        EXPECT_EQ(Tags(), c.tags);
    }
}

// After a release nothing reaches the freed client; a later create loads the library again.
TEST_F(PlatformBridgeTest, AReleasedBridgeSendsNothingUntilCreatedAgain) {
    LogCapture log;
    PlatformBridge bridge;
    bridge.SetLibraryFolder(StandInFolder(u"full"));
    ASSERT_TRUE(bridge.Create(u"room"));
    bridge.Release();
    EXPECT_FALSE(bridge.IsLoaded());
    EXPECT_FALSE(bridge.HasClient());
    log.Clear();
    EXPECT_FALSE(bridge.Pay(u"order=1"));
    EXPECT_FALSE(bridge.OpenPage(1, 2, u"n", u"http://p.example/"));
    EXPECT_EQ(log.trace, u"[MC] Client not ready\n");
    EXPECT_EQ(Tags(), "make init hand conn free gone");
    bridge.Release();  // twice is harmless

    ClearRecord();
    ASSERT_TRUE(bridge.Create(u"again"));
    EXPECT_TRUE(bridge.Pay(u"order=2"));
    EXPECT_EQ(Tags(), "make init hand conn stat send");
}

// The script function, the page command and message 1281 over the launcher record's bridge,
// which goes with the record.
TEST_F(PlatformBridgeTest, ScriptPageAndMessageReachTheRecordsBridge) {
    LogCapture log;
    CommandSender plugin;
    plugin.kind = _SENDER_PLUGIN;
    std::vector<CommandValue> values = {Text(u"order=1")};
    CommandArguments list;
    list.count = int(values.size());
    list.values = values.data();
    {
        LauncherState state;
        state.platformBridge.SetLibraryFolder(StandInFolder(u"full"));
        // Before the script made the client: not ready, and nothing loaded.
        RunCommandWord(state, plugin, u"qqpay2", &list);
        EXPECT_EQ(list.result.kind, _dword(_KIND_BOOL));
        EXPECT_EQ(list.result.value.boolean, 0);
        EXPECT_NE(log.trace.find(u"[MC] QQpay2: order=1\n[MC] Client not ready\n"), std::u16string::npos);
        EXPECT_FALSE(state.platformBridge.IsLoaded());

        LuaScriptManager scripts;
        state.mainWindow = &state.mainWindowRecord;
        ASSERT_TRUE(RegisterLauncherClasses(scripts));
        ASSERT_TRUE(CreateLauncherObject(scripts));
        RegisterLauncherGlobals(scripts);
        Variable result;
        ASSERT_TRUE(scripts.RunString(result, u"return tostring(_launcher:createTencentClient('room=3'))", u"t.lua", _RUN_CONVERT));
        EXPECT_EQ(std::u16string(result.AsText().Text()), u"true");
        EXPECT_EQ(Last("conn"), "room=3");
        // An argument over the script ceiling connects nothing, not even with the one before.
        ClearRecord();
        ASSERT_TRUE(scripts.RunString(result, u"return tostring(_launcher:createTencentClient(string.rep('r', 8193)))",
                                      u"t.lua", _RUN_CONVERT));
        EXPECT_EQ(std::u16string(result.AsText().Text()), u"false");
        EXPECT_EQ(Tags(), "");

        ClearRecord();
        RunCommandWord(state, plugin, u"qqpay2", &list);
        EXPECT_EQ(list.result.value.boolean, 1);
        EXPECT_EQ(Last("send"), std::string("\x06\0\0\0\x07\0\0\0order=1", 15));

        // Both numbers must be non-zero for the page to be opened.
        PlatformPageRecord record;
        record.name = u"n";
        record.address = u"a";
        for (int first : {0, 9}) {
            ClearRecord();
            record.first = first;
            record.second = 8;
            EXPECT_TRUE(HandleMainMessage(state, _WM_PLATFORM_PAGE, WPARAM(&record), 0));
            EXPECT_EQ(Last("send"), first == 0 ? "<none>" : std::string("\x03\0\0\0\x0E\0\0\0\x09\0\0\0\x08\0\0\0\x01\0n\x01\0a", 22));
        }
        ClearRecord();
    }
    EXPECT_EQ(Tags(), "free gone");
}

} // namespace
} // namespace Volux
