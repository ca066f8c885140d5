/*
 * Checks that a server-info record fills the launcher's title-bar entries and the server drop-down
 * in frame slot 1. It also checks that choosing another server moves the game page, and that
 * refused, malformed or misbehaving answers leave the menus as they were. The fixture builds the
 * main window with four entries reading "before", adds a frame holding a combo box and a label,
 * and points the state at the sample info server and keys. Tests either hand a record straight to
 * TakeServerInfo, or start a real fetch with StartServerInfoFetch and drive it to the end by
 * calling CheckSetupDownload against the local game server. TearDown drops any download still held
 * before the window fixture goes away.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <wininet.h>

#include <string>

#include "Common/Md5.h"
#include "FakePage.h"
#include "MainWindowFixture.h"
#include "Support/GameServer.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "Support/ServerInfoSample.h"
#include "launcher/DownloadCheck.h"
#include "launcher/Frames.h"
#include "launcher/LauncherMessages.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/ServerInfoTurn.h"
#include "launcher/StartUp.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;
using VoluxTest::QuitPosted;

// The first name holds "] ,{", so a reader that split the list on brackets or commas would cut it.
// The second server's sid S2 matches the page address set in SetUp, which makes "South" the
// current server. imflag is "0", which opens the chat window.
const char* const _RECORD =
    R"({"error":"0","username":"Ann","logout":"http://g.example/out","imurl":"http://im.example/","imflag":"0",)"
    R"("servers":[{"name":"North ] ,{","url":"http://g.example/play?sid=S1"},)"
    R"({"name":"South","url":"http://g.example/play?sid=S2"}]})";

// The main window with the user, server-name, drop-down and chat entries, frame slot 1 with its
// label and drop-down list, and the sample scripts' keys.
class ServerInfoTurnTest : public VoluxTest::MainWindowFixture {
protected:
    void SetUp() override {
        // If the base setup fails fatally, the test stops here instead of running on a missing
        // window.
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        // The entries are added to the record before EnsureMainWindow builds the window from it.
        // Each reads "before", so a test can tell whether a record changed it.
        for (int id : {_COMMAND_CHAT, _COMMAND_SERVER_NAME, _COMMAND_SERVER_LIST, _COMMAND_USER}) {
            TitleBarButton entry;
            entry.id = id;
            entry.text = u"before";
            entry.visibleIn = id == _COMMAND_CHAT ? 1 : 0;  // as the sample scripts add them
            state.mainWindowRecord.AddButton(_ROW_RIGHT, std::move(entry));
        }
        ASSERT_TRUE(EnsureMainWindow(state));
        // The frame's id is the one that _WM_SERVER_CHOSEN later names, which lets the window find
        // this frame's combo box.
        frame = CreateFrame(state, _FRAME_SERVER_LIST, u"Servers", 0, 0, 300, 200, 1);
        ASSERT_NE(frame, nullptr);
        FrameFieldControl list;
        list.rect = MakeFrameRect(10, 30, 200, 100);
        // Combo box 0 and label 0 are what the record fills: the server list and the current
        // server's name.
        frame->AddComboBox(std::move(list));
        frame->AddLabel(FrameLabel());
        combo = frame->FindComboBox(0)->control;
        ASSERT_NE(combo, nullptr);

        state.infoServer = VoluxTest::SampleInfoServer();
        state.serverInfoKeys = VoluxTest::SampleInfoKeys();
        // The page address carries sid=S2 among other parameters, so the current server is found
        // by its sid and not by the whole address.
        state.lastPageURL = u"http://g.example/play?sid=S2&w=800";
    }
    void TearDown() override {
        // The download is dropped before the base teardown, so a fetch a test started does not
        // outlive the state it reports into.
        DropSetupDownload(state);
        MainWindowFixture::TearDown();
    }
    std::string Entry(int id) {
        TitleBarButton* button = state.mainWindowRecord.FindButton(id);
        return button != nullptr ? Narrow(button->text.Text()) : "<none>";
    }
    std::string ListItem(int index) {
        wchar_t text[256] = {};
        // Texts of 255 characters or more are not copied, so CB_GETLBTEXT always fits in the
        // 256-character buffer with its terminator. A bad index gives CB_ERR (-1), which passes
        // this check and leaves the buffer empty, so the result is "".
        if (SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(index), 0) >= 255)
            return "<long>";
        SendMessageW(combo, CB_GETLBTEXT, WPARAM(index), LPARAM(text));
        // wchar_t and char16_t are both 16-bit on Windows, so the text is read unchanged.
        return Narrow(reinterpret_cast<const char16_t*>(text));
    }
    // The pointer and size are passed without the terminator, so the record is read by length
    // alone.
    bool Take(const std::string& record) { return TakeServerInfo(state, record.data(), record.size()); }

    FrameWindow* frame = nullptr;
    HWND combo = nullptr;
};

TEST_F(ServerInfoTurnTest, RecordFillsTheMenusAndAServerChangeSwitchesThePage) {
    ASSERT_TRUE(Take(_RECORD));
    EXPECT_EQ(Entry(_COMMAND_USER), "Ann");
    EXPECT_EQ(Entry(_COMMAND_SERVER_NAME), "South") << "the server with the page's id";
    for (int id : {_COMMAND_USER, _COMMAND_SERVER_NAME, _COMMAND_SERVER_LIST})
        EXPECT_EQ(state.mainWindowRecord.FindButton(id)->visibleIn, 255) << id << " is shown once filled";
    EXPECT_EQ(Entry(_COMMAND_SERVER_LIST), "");
    // Frame slot 1's label shows the current server's name.
    EXPECT_EQ(Narrow(frame->labels[0].text.Text()), "South");
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(ListItem(0), "North ] ,{");
    // Index 1 is "South", the server whose sid is in the page address.
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    // The chat flag is not "1": the chat entry takes the address and its window opens.
    EXPECT_EQ(Narrow(state.mainWindowRecord.FindButton(_COMMAND_CHAT)->value.Text()), "http://im.example/");
    EXPECT_NE(state.imPage, nullptr);
    EXPECT_EQ(Narrow(state.serverLogoutURL.Text()), "http://g.example/out");

    // The player picks the other server in frame slot 1: the game page goes there.
    VoluxTest::FakePageDocument document;
    WebWindow* page = VoluxTest::MakeFakePage(state.mainWindowRecord.window, document);
    ASSERT_NE(page, nullptr);
    AddGamePage(state.pages, page);
    VoluxTest::LogCapture log;
    // CB_SETCURSEL sends no selection notification, so the test sends the window's own
    // server-chosen message by hand, naming the frame slot.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    SendMessageW(state.mainWindowRecord.window, _WM_SERVER_CHOSEN, _FRAME_SERVER_LIST, 0);
    // Picking index 0 ("North ] ,{") must load that server's address, sid=S1.
    EXPECT_NE(log.trace.find(u"[MC] Switch location to: http://g.example/play?sid=S1, restart 1"), std::u16string::npos)
        << Narrow(log.trace);
    EXPECT_EQ(Narrow(state.currentServerName.Text()), "North ] ,{");
    EXPECT_TRUE(QuitPosted());
}

TEST_F(ServerInfoTurnTest, RefusedOrBadRecordLeavesTheMenus) {
    ASSERT_TRUE(Take(_RECORD));
    // The three cases are: the server refuses with error "1"; the username is an array and not
    // text; the body is not JSON. Each must fail and keep the earlier record's user, list count
    // and name count.
    for (const char* record : {R"({"error":"1","username":"Eve"})", R"({"error":"0","username":["Eve"]})", "Eve"}) {
        EXPECT_FALSE(Take(record)) << record;
        EXPECT_EQ(Entry(_COMMAND_USER), "Ann") << record;
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2) << record;
        EXPECT_EQ(state.serverNames.Count(), 2u) << record;
    }
}

// Sets a cookie for the loopback host in the system's store; an empty value removes it.
bool SetCookie(const wchar_t* name, const std::wstring& value, DWORD flags) {
    // An expiry in the past deletes the cookie. A far-off expiry makes it a persistent cookie that
    // the request can read.
    std::wstring data = value.empty() ? L"; expires=Sat, 01-Jan-2000 00:00:00 GMT"
                                      : value + L"; expires=Fri, 31-Dec-2049 23:59:59 GMT";
    // InternetSetCookieExW returns 0 on failure. The flags carry INTERNET_COOKIE_HTTPONLY for the
    // cookie that scripts may not read.
    return InternetSetCookieExW(L"http://127.0.0.1/", name, data.c_str(), flags, 0) != 0;
}

// Runs the download checks as the loader idle handler would, with a clock of the test's.
void CheckUntilDone(LauncherState& state, _dword now) {
    // At most 500 rounds of 10 ms each, about five seconds. The clock value stays the same every
    // round, so the stall timer fires only when the caller passes a later time.
    for (int i = 0; i < 500 && state.setupDownload != nullptr && state.setupDownload->IsRunning(); i++) {
        CheckSetupDownload(state, now);
        Sleep(10);
    }
}

TEST_F(ServerInfoTurnTest, SignedRequestCarriesTheBrowserCookies) {
    REQUIRE_GAME_SERVER();
    const std::wstring longValue(1500, L'z');  // larger than the first read's buffer
    ASSERT_TRUE(SetCookie(L"vsession", L"Ann", 0));
    ASSERT_TRUE(SetCookie(L"vlong", longValue, 0));
    ASSERT_TRUE(SetCookie(L"vtoken", L"t1", INTERNET_COOKIE_HTTPONLY));
    // The destructor removes the cookies even when an ASSERT ends the test early.
    struct Cleanup {
        ~Cleanup() {
            SetCookie(L"vsession", L"", 0);
            SetCookie(L"vlong", L"", 0);
            SetCookie(L"vtoken", L"", INTERNET_COOKIE_HTTPONLY);
        }
    } cleanup;

    // The URL template's {sid} and {sign} are filled in by the launcher. The "tag=signed" prefix
    // lets the server log line for this request be found.
    state.infoServer.urlTemplate = VoluxTest::ServerUrl("/tag=signed/info?sid={sid}&sign={sign}");
    state.lastPageURL = u"http://g.example/play?sid=1";
    VoluxTest::LogCapture log;
    StartServerInfoFetch(state);
    CheckUntilDone(state, 0);

    // The expected sign is the hex MD5 of the 12 characters of "S1volux-demo", with no terminator.
    const std::string sign = Narrow(HexText(ComputeMd5("S1volux-demo", 12)).Text());
    const std::string line = VoluxTest::LogLinesWith(VoluxTest::ServerLog(), "tag=signed");
    EXPECT_NE(line.find("/info?sid=S1&sign=" + sign + " 200"), std::string::npos) << line;
    EXPECT_NE(line.find("vsession=Ann"), std::string::npos) << line;
    EXPECT_NE(line.find("vtoken=t1"), std::string::npos) << "the HTTP-only cookie: " << line;
    EXPECT_NE(line.find("vlong=" + std::string(1500, 'z')), std::string::npos) << "the long cookie";
    EXPECT_EQ(Entry(_COMMAND_USER), "Ann");
    // Three list entries come from the record the game server answers with.
    EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
    // The log names the host and the cookies' count, never their values.
    EXPECT_NE(log.trace.find(u"[MC] Got cookies of http://127.0.0.1: 3 cookies"), std::u16string::npos)
        << Narrow(log.trace);
    // The trace may hold the cookie count but no cookie value.
    EXPECT_EQ(log.trace.find(u"Ann;"), std::u16string::npos);
    EXPECT_EQ(log.trace.find(u"t1"), std::u16string::npos);
}

TEST_F(ServerInfoTurnTest, ServerMisbehaviourLeavesTheMenus) {
    REQUIRE_GAME_SERVER();
    ASSERT_TRUE(Take(_RECORD));
    ASSERT_TRUE(SetCookie(L"vsession", L"Eve", 0));
    struct Cleanup {
        ~Cleanup() { SetCookie(L"vsession", L"", 0); }
    } cleanup;
    state.serverNames.Clear();  // so a record's list would be read again
    state.serverURLs.Clear();
    // The page's sid is S1. The names were cleared, so a response that got through would fill them
    // again.
    state.lastPageURL = u"http://g.example/play?sid=S1";
    struct Case {
        const char* prefix;
        bool silent;  // given up by the stall timer: the test's clock jumps past it
    } cases[] = {{"/info=notjson", false}, {"/info=types", false}, {"/info=deep", false}, {"/info=huge", false},
                 {"/info=error", false},   {"/status=500", false}, {"/close-after=10", false}, {"/stall", true}};
    for (const Case& c : cases) {
        const char* prefix = c.prefix;
        state.infoServer.urlTemplate = VoluxTest::ServerUrl(std::string(prefix) + "/info?sid={sid}&sign={sign}");
        VoluxTest::LogCapture log;
        StartServerInfoFetch(state);
        // This first check at time 1000 gives the stall timer its start. For "/stall" the next
        // call moves the clock one past _DOWNLOAD_STALL_MS, which gives the download up. Every
        // other case ends on its own at the same clock value.
        CheckSetupDownload(state, 1000);
        CheckUntilDone(state, c.silent ? 1000 + _DOWNLOAD_STALL_MS + 1 : 1000);
        EXPECT_FALSE(state.setupDownload != nullptr && state.setupDownload->IsRunning()) << prefix;
        EXPECT_EQ(log.trace.find(u"[MC] Download made no progress") != std::u16string::npos, c.silent)
            << prefix << Narrow(log.trace);
        // The user stays "Ann" and the name list stays empty, showing that no part of the bad
        // response was applied.
        EXPECT_EQ(Entry(_COMMAND_USER), "Ann") << prefix;
        EXPECT_EQ(state.serverNames.Count(), 0u) << prefix;
    }
}

} // namespace
} // namespace Volux
