// Server information: the signed request for the record about the signed-in user and the
// game servers, and the reader of that record. Plain functions over plain data; the fetch
// and the interface updates are the game turn's.
//
// The record is a JSON object; the keys are the scripts' own. With the sample keys:
//   {"error":"0","username":"Ann","current":"S1 North","logout":"http://…",
//    "imurl":"http://…","imflag":"1",
//    "servers":[{"name":"S1 North","url":"http://…?sid=S1"}, …]}
// When no second chat key is given, the values are read from the member "data" instead.
#pragma once

#include "Common/Array.h"
#include "Common/Base.h"
#include "Common/WString.h"

namespace Volux {

// How server information is fetched, as setInfoServer gives it.
struct InfoServerSettings {
    WString urlTemplate;  // with "{<idKey>}" and "{sign}"
    WString idKey;
    WString altIdKey;
    WString errorKey;
    WString okValue;
    WString signTemplate;
};

// Keys of the server information that fill the user, drop-down and chat entries.
struct ServerInfoKeys {
    // dropDownKeys in argument order.
    enum { _CURRENT_SERVER = 0, _SERVER_NAME = 1, _SERVER_ADDRESS = 2, _SERVER_LIST = 3 };

    WString userKey;
    WString logoutKey;
    WString dropDownKeys[4];
    WString chatKeys[2];  // the chat address, then the flag that hides the chat window
};

// A record larger than this is refused before it is read.
constexpr _dword _MAX_SERVER_INFO_BYTES = 1u << 20;
// A text value longer than this many characters makes the record bad: an address cut to fit
// would name another page.
constexpr int _MAX_SERVER_INFO_TEXT = 4096;
// Servers beyond this many are not listed.
constexpr _dword _MAX_SERVERS = 1000;

// What the record says, and the server list that outlives one record.
struct ServerInfo {
    WString errorValue;
    WString imFlag;  // "1" = no chat window
    WString imURL;
    WString userName;
    WString currentServerName;
    WString serverLogoutURL;
    Array<WString> serverNames;
    Array<WString> serverURLs;  // parallel to serverNames
};

// The address to fetch for the game page's address: the id word of the page (idKey, else
// altIdKey) put in for "{<idKey>}", with "S" in front when a sign template is set; "{sign}"
// replaced by the MD5 (lower-case hex) of the sign template with the same id put in,
// in the system code page.
WString InfoRequestAddress(const InfoServerSettings& settings, const char16_t* pageAddress);
// "http://<host>" of the template ("https://<host>" for an https template), whose cookies go
// with the request; empty when the template names no host.
WString InfoCookieAddress(const InfoServerSettings& settings);

enum ServerInfoResult {
    _INFO_APPLIED,  // the record's values are in the ServerInfo
    _INFO_REFUSED,  // the error value differs from the ok value
    _INFO_BAD,      // too large, not JSON, or a value of the wrong type or over its ceiling
};

// Reads the record over what is known already: the current server name is kept when set, a
// known server list is kept, and the current server is the one whose address carries the id
// of lastPageURL. Anything but _INFO_APPLIED leaves info as it was. Logs one "[MC]" line for
// a record it does not apply.
ServerInfoResult ReadServerInfo(const void* data, size_t size, const InfoServerSettings& settings,
                                const ServerInfoKeys& keys, const char16_t* lastPageURL, ServerInfo& info);

} // namespace Volux
