#include "launcher/ServerInfo.h"

#include <cstring>

#include "Common/Json.h"
#include "Common/Log.h"
#include "Common/Md5.h"
#include "Common/Memory.h"
#include "Common/StringEncoding.h"
#include "Platform/CodePage.h"
#include "Storage/WebAddress.h"
#include "launcher/PageAddress.h"

namespace Volux {

namespace {

WString Placeholder(const WString& key) {
    WString text(u"{");
    text += key.Text();
    text += u"}";
    return text;
}

// The MD5 of the text in the system code page, as conventional lower-case hex.
WString SignDigest(const WString& text) {
    const int units = CodePage::FromWide(nullptr, 0, text.Text(), int(text.Length()));
    if (units <= 0)
        return HexText(ComputeMd5("", 0));
    char* narrow = static_cast<char*>(MemAlloc(size_t(units) + 1));
    if (narrow == nullptr)
        return WString();
    const int written = CodePage::FromWide(narrow, units, text.Text(), int(text.Length()));
    const WString digest = HexText(ComputeMd5(narrow, size_t(written > 0 ? written : 0)));
    MemFree(narrow);
    return digest;
}

// The whole text of a string or number value; false when it is longer than the ceiling.
bool ValueText(const Json::Node* value, WString& text) {
    char* utf8 = Json::Unescape(value->text);
    if (utf8 == nullptr)
        return false;
    int length = 0;
    char16_t* wide = Utf8ToWide(nullptr, 0, utf8, -1, &length);
    MemFree(utf8);
    if (wide == nullptr)
        return false;
    const bool fits = length <= _MAX_SERVER_INFO_TEXT;
    if (fits)
        text = WString(wide, length);
    MemFree(wide);
    return fits;
}

// A value the record may give as a string or a number; null and a missing member read as
// empty. False for an object, an array or a truth value, which no key here can mean, and for
// a text over the ceiling.
bool ReadText(const Json::Node* object, const WString& key, WString& text) {
    text = WString();
    if (object == nullptr || key.IsEmpty())
        return true;
    char label[1024];
    WideToUtf8(label, int(sizeof(label)), key.Text());
    const Json::Node* member = Json::FindFirstLabel(object, label);
    if (member == nullptr || member->child == nullptr || member->child->type == Json::_NULL)
        return true;
    if (member->child->type != Json::_STRING && member->child->type != Json::_NUMBER)
        return false;
    return member->child->text == nullptr || ValueText(member->child, text);
}

const Json::Node* Member(const Json::Node* object, const WString& key) {
    if (object == nullptr || key.IsEmpty())
        return nullptr;
    char label[1024];
    WideToUtf8(label, int(sizeof(label)), key.Text());
    const Json::Node* member = Json::FindFirstLabel(object, label);
    return member != nullptr ? member->child : nullptr;
}

// The first array of the tree in document order: where a record without a named list keeps
// its servers.
const Json::Node* FirstArray(const Json::Node* node) {
    // Depth-first without recursion: the reader bounds the depth, but the walk need not rely on it.
    while (node != nullptr) {
        if (node->type == Json::_ARRAY)
            return node;
        if (node->child != nullptr) {
            node = node->child;
            continue;
        }
        while (node != nullptr && node->next == nullptr)
            node = node->parent;
        if (node != nullptr)
            node = node->next;
    }
    return nullptr;
}

// Fills names and addresses from the server array, leaving out entries without a name or a
// web page address; false when an entry is no object or carries a value of the wrong type.
bool ReadServers(const Json::Node* list, const ServerInfoKeys& keys, Array<WString>& names, Array<WString>& urls) {
    for (const Json::Node* item = list->child; item != nullptr; item = item->next) {
        if (item->type != Json::_OBJECT)
            return false;
        WString name;
        WString url;
        if (!ReadText(item, keys.dropDownKeys[ServerInfoKeys::_SERVER_NAME], name) ||
            !ReadText(item, keys.dropDownKeys[ServerInfoKeys::_SERVER_ADDRESS], url))
            return false;
        // A server the game page could not go to is not offered: choosing it would change
        // the current name while the game stays where it is.
        if (name.IsEmpty() || !IsWebPageAddress(url) || names.Count() >= _MAX_SERVERS)
            continue;
        names.Append(name);
        urls.Append(url);
    }
    return true;
}

// The index of the server whose address carries the page's id, or -1.
int ServerOfPage(const ServerInfo& info, const InfoServerSettings& settings, const char16_t* pageAddress) {
    const WString id = ReadServerId(pageAddress, settings.idKey, settings.altIdKey);
    if (id.IsEmpty())
        return -1;
    for (_dword i = 0; i < info.serverURLs.Count(); i++) {
        if (ReadServerId(info.serverURLs[i], settings.idKey, settings.altIdKey) == id)
            return int(i);
    }
    return -1;
}

ServerInfoResult Bad(const char16_t* why) {
    PrintLine(u"[MC] Server data not used: %ls", why);
    return _INFO_BAD;
}

ServerInfoResult ReadTree(const Json::Node* root, const InfoServerSettings& settings, const ServerInfoKeys& keys,
                          const char16_t* lastPageURL, ServerInfo& info) {
    if (root->type != Json::_OBJECT)
        return Bad(u"not an object");
    ServerInfo next;
    if (!ReadText(root, settings.errorKey, next.errorValue))
        return Bad(u"error value of the wrong type or too long");
    if (next.errorValue != settings.okValue) {
        PrintLine(u"[MC] Server data error %ls", next.errorValue.Text());
        return _INFO_REFUSED;
    }
    const Json::Node* object = root;
    const WString& flagKey = keys.chatKeys[1];
    if (!flagKey.IsEmpty()) {
        if (!ReadText(root, flagKey, next.imFlag))
            return Bad(u"chat flag of the wrong type or too long");
        if (next.imFlag.IsEmpty())
            next.imFlag = u"1";
    } else {
        const Json::Node* data = Member(root, u"data");
        if (data != nullptr && data->type != Json::_OBJECT)
            return Bad(u"data of the wrong type");
        if (data != nullptr)
            object = data;
        next.imFlag = u"1";
    }
    WString current;
    if (!ReadText(object, keys.chatKeys[0], next.imURL) || !ReadText(object, keys.userKey, next.userName) ||
        !ReadText(object, keys.dropDownKeys[ServerInfoKeys::_CURRENT_SERVER], current) ||
        !ReadText(object, keys.logoutKey, next.serverLogoutURL))
        return Bad(u"a value of the wrong type or too long");
    next.currentServerName = info.currentServerName.IsEmpty() ? current : info.currentServerName;

    if (info.serverNames.Count() == 0) {
        const WString& listKey = keys.dropDownKeys[ServerInfoKeys::_SERVER_LIST];
        const Json::Node* list = listKey.IsEmpty() ? FirstArray(root) : Member(object, listKey);
        if (list == nullptr && !listKey.IsEmpty())
            list = Member(root, listKey);
        if (list != nullptr && list->type != Json::_ARRAY)
            return Bad(u"server list of the wrong type");
        if (list != nullptr && !ReadServers(list, keys, next.serverNames, next.serverURLs))
            return Bad(u"server entry of the wrong type or too long");
        const int match = ServerOfPage(next, settings, lastPageURL);
        if (match >= 0) {
            next.currentServerName = next.serverNames[_dword(match)];
        } else if (!next.currentServerName.IsEmpty() && next.serverNames.Count() < _MAX_SERVERS) {
            // The page's own server is not listed: it is listed as a server of its own.
            next.serverNames.Append(next.currentServerName);
            next.serverURLs.Append(WString(NonNull(lastPageURL)));
        }
    } else {
        next.serverNames = info.serverNames;
        next.serverURLs = info.serverURLs;
        const int match = ServerOfPage(next, settings, lastPageURL);
        if (match >= 0)
            next.currentServerName = next.serverNames[_dword(match)];
    }
    info = std::move(next);
    return _INFO_APPLIED;
}

} // namespace

WString InfoRequestAddress(const InfoServerSettings& settings, const char16_t* pageAddress) {
    WString address = settings.urlTemplate;
    if (!settings.idKey.IsEmpty()) {
        WString id = ReadServerId(pageAddress, settings.idKey, settings.altIdKey);
        // Signed ids carry the server prefix; a page without an id sends none.
        if (!settings.signTemplate.IsEmpty() && !id.IsEmpty() && id.Text()[0] != u'S') {
            WString prefixed(u"S");
            prefixed += id.Text();
            id = prefixed;
        }
        const WString placeholder = Placeholder(settings.idKey);
        address.ReplaceAll(placeholder, id);
        if (!settings.signTemplate.IsEmpty()) {
            WString sign = settings.signTemplate;
            sign.ReplaceAll(placeholder, id);
            address.ReplaceAll(u"{sign}", SignDigest(sign));
        }
    } else if (!settings.signTemplate.IsEmpty()) {
        address.ReplaceAll(u"{sign}", SignDigest(settings.signTemplate));
    }
    return address;
}

WString InfoCookieAddress(const InfoServerSettings& settings) {
    WebAddress parts;
    if (!ParseWebAddress(settings.urlTemplate, parts) || parts.host.IsEmpty())
        return WString();
    // Read for an https address, the store also gives the cookies marked secure, which an
    // https server's session is usually kept in; the request goes over https all the same.
    WString address(parts.scheme == u"https" ? u"https://" : u"http://");
    address += parts.host.Text();
    return address;
}

ServerInfoResult ReadServerInfo(const void* data, size_t size, const InfoServerSettings& settings,
                                const ServerInfoKeys& keys, const char16_t* lastPageURL, ServerInfo& info) {
    if (size > _MAX_SERVER_INFO_BYTES)
        return Bad(u"too large");
    // The reader wants a terminating zero.
    char* text = static_cast<char*>(MemAlloc(size + 1));
    if (text == nullptr)
        return Bad(u"out of memory");
    if (size > 0)
        std::memcpy(text, data, size);
    text[size] = 0;
    Json::Node* root = nullptr;
    const int parsed = Json::ParseDocument(text, &root);
    ServerInfoResult result;
    if (parsed != Json::_PARSE_OK || root == nullptr)
        result = Bad(u"not JSON");
    else
        result = ReadTree(root, settings, keys, lastPageURL, info);
    Json::FreeTree(root);
    MemFree(text);
    return result;
}

} // namespace Volux
