// Reads the input as a server-information record, first with nothing known and then over what
// the first read gave (the path of a later record); the lists must stay parallel and bounded,
// every listed address a web page address, and a record that is not applied must leave the
// values exactly as they were.
#include <cstdint>
#include <cstdlib>

#include "Support/ServerInfoSample.h"
#include "launcher/PageAddress.h"
#include "launcher/ServerInfo.h"

using namespace Volux;

namespace {

void Check(bool condition) {
    if (!condition)
        abort();
}

bool Same(const ServerInfo& a, const ServerInfo& b) {
    if (a.currentServerName != b.currentServerName || a.userName != b.userName ||
        a.serverNames.Count() != b.serverNames.Count() || a.serverURLs.Count() != b.serverURLs.Count())
        return false;
    for (_dword i = 0; i < a.serverNames.Count(); i++) {
        if (a.serverNames[i] != b.serverNames[i] || a.serverURLs[i] != b.serverURLs[i])
            return false;
    }
    return true;
}

void ReadOver(const uint8_t* data, size_t size, const InfoServerSettings& settings, const ServerInfoKeys& keys,
              ServerInfo& info) {
    const ServerInfo before = info;
    const ServerInfoResult result = ReadServerInfo(data, size, settings, keys, u"http://g.example/play?sid=S2", info);
    if (result != _INFO_APPLIED)
        Check(Same(before, info));
    Check(info.serverNames.Count() == info.serverURLs.Count());
    Check(info.serverNames.Count() <= _MAX_SERVERS);
    for (_dword i = 0; i < info.serverURLs.Count(); i++) {
        Check(IsWebPageAddress(info.serverURLs[i]));
        Check(info.serverNames[i].Length() <= _MAX_SERVER_INFO_TEXT);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InfoServerSettings settings = VoluxTest::SampleInfoServer();
    ServerInfoKeys keys = VoluxTest::SampleInfoKeys();
    // Every other input reads the list from the first array instead of a named one.
    keys.dropDownKeys[ServerInfoKeys::_SERVER_LIST] = (size % 2) != 0 ? u"servers" : u"";
    if (size % 3 == 0)
        keys.chatKeys[1] = u"";
    ServerInfo info;
    ReadOver(data, size, settings, keys, info);
    ReadOver(data, size, settings, keys, info);
    return 0;
}
