// The sample scripts' server-information settings and keys, shared by the reader's tests, the
// game turn's tests and the fuzz target.
#pragma once

#include "launcher/ServerInfo.h"

namespace VoluxTest {

inline Volux::InfoServerSettings SampleInfoServer() {
    Volux::InfoServerSettings settings;
    settings.urlTemplate = u"http://info.example:8080/info?sid={sid}&sign={sign}";
    settings.idKey = u"sid";
    settings.altIdKey = u"serverid";
    settings.errorKey = u"error";
    settings.okValue = u"0";
    settings.signTemplate = u"{sid}volux-demo";
    return settings;
}

inline Volux::ServerInfoKeys SampleInfoKeys() {
    Volux::ServerInfoKeys keys;
    keys.userKey = u"username";
    keys.logoutKey = u"logout";
    keys.dropDownKeys[Volux::ServerInfoKeys::_CURRENT_SERVER] = u"current";
    keys.dropDownKeys[Volux::ServerInfoKeys::_SERVER_NAME] = u"name";
    keys.dropDownKeys[Volux::ServerInfoKeys::_SERVER_ADDRESS] = u"url";
    keys.dropDownKeys[Volux::ServerInfoKeys::_SERVER_LIST] = u"servers";
    keys.chatKeys[0] = u"imurl";
    keys.chatKeys[1] = u"imflag";
    return keys;
}

} // namespace VoluxTest
