/*
 * Tests the info-server client. InfoRequestAddress and InfoCookieAddress build addresses from
 * InfoServerSettings and a game page, and ReadServerInfo parses a JSON record into a ServerInfo.
 * Read calls ReadServerInfo with the sample settings and keys, passing the record's bytes with an
 * explicit size. Names flattens the server list into "name=url;" text for comparison. The record
 * tests check which values are filled in, how the page's id picks the current server, and that a
 * bad record leaves the ServerInfo exactly as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "Support/ServerInfoSample.h"
#include "launcher/ServerInfo.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;
using VoluxTest::SampleInfoKeys;
using VoluxTest::SampleInfoServer;

std::string N(const WString& text) { return Narrow(text.Text()); }

// The id comes from the page's sid or serverid key, and a bare number gains the "S" prefix. A key
// that merely ends in "sid" yields an empty id. With no sign template, the {sign} placeholder
// stays in the address as it is.
TEST(ServerInfoRequestTest, AddressCarriesTheIdAndItsSignature) {
    struct Case {
        const char* name;
        const char16_t* page;
        const char16_t* signTemplate;
        const char* address;
    } cases[] = {
        {"id word signed with the S prefix", u"http://game.example/play?sid=123&w=800", u"{sid}volux-demo",
         "http://info.example:8080/info?sid=S123&sign=907a0225db4787d6656d9bb24d3d0498"},
        {"an S id keeps its prefix", u"http://game.example/play?sid=S123", u"{sid}volux-demo",
         "http://info.example:8080/info?sid=S123&sign=907a0225db4787d6656d9bb24d3d0498"},
        {"the alternative key", u"http://game.example/play?serverid=77", u"{sid}volux-demo",
         "http://info.example:8080/info?sid=S77&sign=da26f29c63e58f5db3f9b1f4fde5d27a"},
        {"a look-alike key is no id", u"http://game.example/play?xsid=9", u"{sid}volux-demo",
         "http://info.example:8080/info?sid=&sign=44de9e07aca456bc4491bf6a2dc88ab2"},
        {"no sign template: the word as it is", u"http://game.example/play?sid=123", u"",
         "http://info.example:8080/info?sid=123&sign={sign}"},
    };
    for (const Case& c : cases) {
        InfoServerSettings settings = SampleInfoServer();
        settings.signTemplate = c.signTemplate;
        EXPECT_EQ(N(InfoRequestAddress(settings, c.page)), c.address) << c.name;
    }
    // The cookie address is the scheme and host of the URL template, so a template with no host
    // gives an empty text.
    EXPECT_EQ(N(InfoCookieAddress(SampleInfoServer())), "http://info.example");
    InfoServerSettings noHost;
    noHost.urlTemplate = u"info?sid={sid}";
    EXPECT_EQ(N(InfoCookieAddress(noHost)), "");
    // An https server's cookies are read for https, so those marked secure come along.
    InfoServerSettings secure = SampleInfoServer();
    secure.urlTemplate = u"https://info.example/info?sid={sid}";
    EXPECT_EQ(N(InfoCookieAddress(secure)), "https://info.example");
}

// Holds a name containing "]" and ",{", an entry with a nested tags array, and an entry with an
// empty name, to test the list reader.
const char* const _RECORD =
    R"({"error":"0","username":"Ann","current":"Old name","logout":"http://g.example/out",)"
    R"("imurl":"http://im.example/","imflag":0,)"
    R"("servers":[{"name":"North ] ,{ one","url":"http://g.example/play?sid=S1"},)"
    R"({"name":"South","url":"http://g.example/play?sid=S2","tags":["a","b"]},)"
    R"({"name":"","url":"http://g.example/play?sid=S3"}]})";

ServerInfoResult Read(const std::string& record, ServerInfo& info, const char16_t* page,
                      const ServerInfoKeys& keys = SampleInfoKeys()) {
    return ReadServerInfo(record.data(), record.size(), SampleInfoServer(), keys, page, info);
}

std::string Names(const ServerInfo& info) {
    std::string out;
    // serverNames and serverURLs are parallel lists of the same count, so index i pairs a name
    // with its address.
    for (_dword i = 0; i < info.serverNames.Count(); i++)
        out += N(info.serverNames[i]) + "=" + N(info.serverURLs[i]) + ";";
    return out;
}

TEST(ServerInfoRecordTest, RecordFillsTheValuesAndFindsThePageServer) {
    VoluxTest::LogCapture log;
    ServerInfo info;
    ASSERT_EQ(Read(_RECORD, info, u"http://g.example/play?sid=S2&w=800"), _INFO_APPLIED) << Narrow(log.trace);
    EXPECT_EQ(N(info.userName), "Ann");
    EXPECT_EQ(N(info.imURL), "http://im.example/");
    EXPECT_EQ(N(info.imFlag), "0") << "a number reads as its text";
    EXPECT_EQ(N(info.serverLogoutURL), "http://g.example/out");
    // Names with "]" and ",{" and a nested array inside an entry do not cut the list short;
    // an entry without a name is left out.
    EXPECT_EQ(Names(info), "North ] ,{ one=http://g.example/play?sid=S1;South=http://g.example/play?sid=S2;");
    EXPECT_EQ(N(info.currentServerName), "South") << "the server with the page's id is current";

    // A later record keeps the list and the current name; the page's id picks the server.
    ASSERT_EQ(Read(R"({"error":"0","username":"Ann","servers":[{"name":"X","url":"http://x/?sid=S9"}]})", info,
                   u"http://g.example/play?serverid=S1"),
              _INFO_APPLIED);
    EXPECT_EQ(Names(info), "North ] ,{ one=http://g.example/play?sid=S1;South=http://g.example/play?sid=S2;");
    // The second record lists only X. serverid works like sid here, and S1 picks the first server
    // that was already known.
    EXPECT_EQ(N(info.currentServerName), "North ] ,{ one");
}

// The page's id S7 matches no listed server, so the record's "current" value becomes the current
// name. It is appended as a third entry carrying the page's address.
TEST(ServerInfoRecordTest, UnlistedPageServerIsListedUnderTheRecordsName) {
    ServerInfo info;
    ASSERT_EQ(Read(_RECORD, info, u"http://g.example/play?sid=S7"), _INFO_APPLIED);
    EXPECT_EQ(N(info.currentServerName), "Old name");
    EXPECT_EQ(info.serverNames.Count(), 3u);
    EXPECT_EQ(N(info.serverNames[2]), "Old name");
    EXPECT_EQ(N(info.serverURLs[2]), "http://g.example/play?sid=S7");

    // A name already current stays when the page matches no server.
    ServerInfo named;
    named.currentServerName = u"Mine";
    ASSERT_EQ(Read(_RECORD, named, u"http://g.example/play?sid=S7"), _INFO_APPLIED);
    EXPECT_EQ(N(named.currentServerName), "Mine");
}

// With chatKeys[1] and the list key blanked, the values come from the nested data object, so the
// user name is Bob rather than top. imFlag reads as 1 even though data carries no flag, and the
// first array found supplies the servers.
TEST(ServerInfoRecordTest, WithoutAChatFlagKeyTheDataMemberHoldsTheValues) {
    ServerInfoKeys keys = SampleInfoKeys();
    keys.chatKeys[1] = u"";
    keys.dropDownKeys[ServerInfoKeys::_SERVER_LIST] = u"";
    ServerInfo info;
    ASSERT_EQ(Read(R"({"error":"0","username":"top","data":{"username":"Bob","imurl":"http://im/",)"
                   R"("list":[{"name":"A","url":"http://g/?sid=S1"}]}})",
                   info, u"http://g/?sid=S1", keys),
              _INFO_APPLIED);
    EXPECT_EQ(N(info.userName), "Bob");
    EXPECT_EQ(N(info.imFlag), "1");
    EXPECT_EQ(Names(info), "A=http://g/?sid=S1;") << "without a list key the first array holds the servers";
    EXPECT_EQ(N(info.currentServerName), "A");
}

TEST(ServerInfoRecordTest, BadRecordsChangeNothing) {
    std::string deep;
    // 300 nested objects go past the nesting depth the reader accepts.
    for (int i = 0; i < 300; i++)
        deep += R"({"a":)";
    deep += "1";
    for (int i = 0; i < 300; i++)
        deep += "}";
    // The user name alone is _MAX_SERVER_INFO_BYTES long, so the whole record is over the ceiling.
    std::string huge = R"({"error":"0","username":")" + std::string(_MAX_SERVER_INFO_BYTES, 'x') + R"("})";
    // An error value other than "0", or no error key at all, gives _INFO_REFUSED. Malformed text,
    // wrong value types, too deep nesting and over-long texts give _INFO_BAD. Either way the
    // ServerInfo must keep its user name, its current name and its empty list, and the log must
    // mention the server data.
    struct Case {
        const char* name;
        std::string record;
        ServerInfoResult result;
    } cases[] = {
        {"empty", "", _INFO_BAD},
        {"not JSON", "<html>502 Bad Gateway</html>", _INFO_BAD},
        {"cut short", std::string(_RECORD).substr(0, 80), _INFO_BAD},
        {"an array", R"([{"error":"0"}])", _INFO_BAD},
        {"error value differs", R"({"error":"1","username":"Eve"})", _INFO_REFUSED},
        {"error value missing", R"({"username":"Eve"})", _INFO_REFUSED},
        {"error as an object", R"({"error":{"code":0},"username":"Eve"})", _INFO_BAD},
        {"user name as an object", R"({"error":"0","username":{"x":1}})", _INFO_BAD},
        {"user name as true", R"({"error":"0","username":true})", _INFO_BAD},
        {"server list as an object", R"({"error":"0","servers":{"name":"A","url":"http://a"}})", _INFO_BAD},
        {"server entry as a string", R"({"error":"0","servers":["http://a"]})", _INFO_BAD},
        {"server name as an array", R"({"error":"0","servers":[{"name":["A"],"url":"http://a"}]})", _INFO_BAD},
        {"nested too deep", deep, _INFO_BAD},
        {"a user name of a megabyte", R"({"error":"0","username":")" + std::string(1000000, 'n') + R"("})", _INFO_BAD},
        {"a server address over the ceiling",
         R"({"error":"0","servers":[{"name":"A","url":"http://g/?sid=S2&x=)" +
             std::string(size_t(_MAX_SERVER_INFO_TEXT), 'x') + R"("}]})",
         _INFO_BAD},
        {"larger than the ceiling", huge, _INFO_BAD},
    };
    for (const Case& c : cases) {
        VoluxTest::LogCapture log;
        // No servers known yet, so the record's list is read.
        ServerInfo info;
        info.userName = u"kept";
        info.currentServerName = u"Here";
        EXPECT_EQ(Read(c.record, info, u"http://g/?sid=S2"), c.result) << c.name;
        EXPECT_EQ(N(info.userName), "kept") << c.name;
        EXPECT_EQ(info.serverNames.Count(), 0u) << c.name;
        EXPECT_EQ(N(info.currentServerName), "Here") << c.name;
        EXPECT_NE(log.trace.find(u"[MC] Server data"), std::u16string::npos) << c.name;
    }
}

// Values are read whole up to their ceiling; odd texts and repeated keys read one fixed way.
TEST(ServerInfoRecordTest, TextsAreReadWholeAndOddOnesOneWay) {
    // An address of over 3000 characters is still under the text ceiling, so the logout and server
    // addresses must come back uncut.
    const std::string longAddress = "http://g.example/play?sid=S2&t=" + std::string(3000, 'a');
    ServerInfo info;
    ASSERT_EQ(Read(R"({"error":"0","logout":")" + longAddress + R"(","servers":[{"name":"A","url":")" + longAddress +
                       R"("}]})",
                   info, u"http://g.example/play?sid=S2"),
              _INFO_APPLIED);
    EXPECT_EQ(N(info.serverLogoutURL), longAddress) << "a long address is not cut";
    EXPECT_EQ(Names(info), "A=" + longAddress + ";");

    struct Case {
        const char* name;
        const char* record;
        const char* userName;
    } cases[] = {
        {"an escaped NUL ends the text", R"({"error":"0","username":"Ann\u0000Eve"})", "Ann"},
        {"a lone surrogate is left out", R"({"error":"0","username":"A\ud800B\udc00C"})", "ABC"},
        {"the first of repeated keys counts", R"({"error":"0","username":"first","username":"second"})", "first"},
        {"the first error key decides", R"({"error":"0","error":"1","username":"Ann"})", "Ann"},
    };
    for (const Case& c : cases) {
        ServerInfo odd;
        ASSERT_EQ(Read(c.record, odd, u"http://g/?sid=S1"), _INFO_APPLIED) << c.name;
        EXPECT_EQ(N(odd.userName), c.userName) << c.name;
    }

    // Only servers a page can go to are offered.
    ServerInfo schemes;
    // Of the five entries only the https one survives. The javascript and file addresses, the
    // relative path and the http address with a backslash are all dropped, so H becomes current.
    ASSERT_EQ(Read(R"({"error":"0","servers":[{"name":"J","url":"javascript:go"},)"
                   R"({"name":"F","url":"file:///C:/x?sid=S1"},{"name":"R","url":"/play?sid=S1"},)"
                   R"({"name":"B","url":"http://g\\evil/?sid=S1"},{"name":"H","url":"https://h/?sid=S1"}]})",
                   schemes, u"http://g/?sid=S1"),
              _INFO_APPLIED);
    EXPECT_EQ(Names(schemes), "H=https://h/?sid=S1;");
    EXPECT_EQ(N(schemes.currentServerName), "H");

    // Two servers carrying the page's id: the first listed is current.
    ServerInfo twice;
    // Both entries are listed, and the earlier one wins the current name.
    ASSERT_EQ(Read(R"({"error":"0","servers":[{"name":"A","url":"http://g/?sid=S1"},)"
                   R"({"name":"B","url":"http://h/?sid=S1"}]})",
                   twice, u"http://g/?sid=S1"),
              _INFO_APPLIED);
    EXPECT_EQ(N(twice.currentServerName), "A");
    EXPECT_EQ(twice.serverNames.Count(), 2u);
}

TEST(ServerInfoRecordTest, SizeCeilingIsExact) {
    const std::string record = R"({"error":"0","username":"Ann"})";
    // The record is padded with spaces to exactly _MAX_SERVER_INFO_BYTES and is read. One more
    // byte makes it _INFO_BAD, and the user name stays empty.
    const std::string full = record + std::string(_MAX_SERVER_INFO_BYTES - record.size(), ' ');
    ServerInfo info;
    EXPECT_EQ(Read(full, info, u"http://g/?sid=S1"), _INFO_APPLIED);
    EXPECT_EQ(N(info.userName), "Ann");
    ServerInfo over;
    EXPECT_EQ(Read(full + " ", over, u"http://g/?sid=S1"), _INFO_BAD);
    EXPECT_EQ(N(over.userName), "");
}

TEST(ServerInfoRecordTest, ServerListStopsAtItsCeiling) {
    std::string record = R"({"error":"0","servers":[)";
    for (_dword i = 0; i < _MAX_SERVERS + 5; i++)
        record += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","url":"http://g/?sid=S)" +
                  std::to_string(i) + R"("})";
    record += "]}";
    ServerInfo info;
    // The list is built with five entries more than _MAX_SERVERS, and only _MAX_SERVERS are kept.
    // The page's S1003 is expected past the ceiling, so no current name is found, and the count
    // shows nothing was appended for it.
    ASSERT_EQ(Read(record, info, u"http://g/?sid=S1003"), _INFO_APPLIED);
    EXPECT_EQ(info.serverNames.Count(), _MAX_SERVERS);
    EXPECT_EQ(N(info.currentServerName), "") << "a server past the ceiling is not listed";
}

} // namespace
} // namespace Volux
