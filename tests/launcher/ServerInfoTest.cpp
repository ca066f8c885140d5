#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/ServerInfo.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

std::string N(const WString& text) { return Narrow(text.Text()); }

InfoServerSettings SampleSettings() {
    InfoServerSettings settings;
    settings.urlTemplate = u"http://info.example:8080/info?sid={sid}&sign={sign}";
    settings.idKey = u"sid";
    settings.altIdKey = u"serverid";
    settings.errorKey = u"error";
    settings.okValue = u"0";
    settings.signTemplate = u"{sid}key";
    return settings;
}

TEST(ServerInfoRequestTest, AddressCarriesTheIdAndItsSignature) {
    struct Case {
        const char* name;
        const char16_t* page;
        const char16_t* signTemplate;
        const char* address;
    } cases[] = {
        {"id word signed with the S prefix", u"http://game.example/play?sid=123&w=800", u"{sid}key",
         "http://info.example:8080/info?sid=S123&sign=82a0534d9548aaac74fbc7502aedcb1d"},
        {"an S id keeps its prefix", u"http://game.example/play?sid=S123", u"{sid}key",
         "http://info.example:8080/info?sid=S123&sign=82a0534d9548aaac74fbc7502aedcb1d"},
        {"the alternative key", u"http://game.example/play?serverid=77", u"{sid}key",
         "http://info.example:8080/info?sid=S77&sign=23d60271d6577be5a143eaefcf06c238"},
        {"a look-alike key is no id", u"http://game.example/play?xsid=9", u"{sid}key",
         "http://info.example:8080/info?sid=&sign=3c6e0b8a9c15224a8228b9a98ca1531d"},
        {"no sign template: the word as it is", u"http://game.example/play?sid=123", u"",
         "http://info.example:8080/info?sid=123&sign={sign}"},
    };
    for (const Case& c : cases) {
        InfoServerSettings settings = SampleSettings();
        settings.signTemplate = c.signTemplate;
        EXPECT_EQ(N(InfoRequestAddress(settings, c.page)), c.address) << c.name;
    }
    EXPECT_EQ(N(InfoCookieAddress(SampleSettings())), "http://info.example");
    InfoServerSettings noHost;
    noHost.urlTemplate = u"info?sid={sid}";
    EXPECT_EQ(N(InfoCookieAddress(noHost)), "");
}

ServerInfoKeys SampleKeys() {
    ServerInfoKeys keys;
    keys.userKey = u"username";
    keys.logoutKey = u"logout";
    keys.dropDownKeys[ServerInfoKeys::_CURRENT_SERVER] = u"current";
    keys.dropDownKeys[ServerInfoKeys::_SERVER_NAME] = u"name";
    keys.dropDownKeys[ServerInfoKeys::_SERVER_ADDRESS] = u"url";
    keys.dropDownKeys[ServerInfoKeys::_SERVER_LIST] = u"servers";
    keys.chatKeys[0] = u"imurl";
    keys.chatKeys[1] = u"imflag";
    return keys;
}

const char* const _RECORD =
    R"({"error":"0","username":"Ann","current":"Old name","logout":"http://g.example/out",)"
    R"("imurl":"http://im.example/","imflag":0,)"
    R"("servers":[{"name":"North ] ,{ one","url":"http://g.example/play?sid=S1"},)"
    R"({"name":"South","url":"http://g.example/play?sid=S2","tags":["a","b"]},)"
    R"({"name":"","url":"http://g.example/play?sid=S3"}]})";

ServerInfoResult Read(const std::string& record, ServerInfo& info, const char16_t* page,
                      const ServerInfoKeys& keys = SampleKeys()) {
    return ReadServerInfo(record.data(), record.size(), SampleSettings(), keys, page, info);
}

std::string Names(const ServerInfo& info) {
    std::string out;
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
    EXPECT_EQ(N(info.currentServerName), "North ] ,{ one");
}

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

TEST(ServerInfoRecordTest, WithoutAChatFlagKeyTheDataMemberHoldsTheValues) {
    ServerInfoKeys keys = SampleKeys();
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
    for (int i = 0; i < 300; i++)
        deep += R"({"a":)";
    deep += "1";
    for (int i = 0; i < 300; i++)
        deep += "}";
    std::string huge = R"({"error":"0","username":")" + std::string(_MAX_SERVER_INFO_BYTES, 'x') + R"("})";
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

TEST(ServerInfoRecordTest, ServerListStopsAtItsCeiling) {
    std::string record = R"({"error":"0","servers":[)";
    for (_dword i = 0; i < _MAX_SERVERS + 5; i++)
        record += (i ? "," : "") + std::string(R"({"name":"s)") + std::to_string(i) + R"(","url":"http://g/?sid=S)" +
                  std::to_string(i) + R"("})";
    record += "]}";
    ServerInfo info;
    ASSERT_EQ(Read(record, info, u"http://g/?sid=S1003"), _INFO_APPLIED);
    EXPECT_EQ(info.serverNames.Count(), _MAX_SERVERS);
    EXPECT_EQ(N(info.currentServerName), "") << "a server past the ceiling is not listed";
}

} // namespace
} // namespace Volux
