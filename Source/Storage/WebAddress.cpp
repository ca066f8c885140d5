#include "Storage/WebAddress.h"

#include <curl/curl.h>

#include "Common/Log.h"
#include "Common/Memory.h"
#include "Common/StringEncoding.h"

namespace Volux {

namespace {

// One parsed address; every accessor is safe on a handle that failed to parse.
class Url {
public:
    Url() : mHandle(curl_url()) {}
    ~Url() { curl_url_cleanup(mHandle); }
    Url(const Url&) = delete;
    Url& operator=(const Url&) = delete;

    // Any scheme is read (the caller decides which it takes); one is required.
    bool Set(const char16_t* text) {
        if (mHandle == nullptr || text == nullptr)
            return false;
        char* utf8 = WideToUtf8(nullptr, 0, text);
        if (utf8 == nullptr)
            return false;
        bool ok = curl_url_set(mHandle, CURLUPART_URL, utf8, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
        MemFree(utf8);
        return ok;
    }
    bool SetPart(CURLUPart part, const char* value) {
        return mHandle != nullptr && curl_url_set(mHandle, part, value, 0) == CURLUE_OK;
    }
    // The part as curl stores it; empty when absent.
    bool Get(CURLUPart part, WString& out) const {
        out = WString();
        char* value = nullptr;
        if (mHandle == nullptr || curl_url_get(mHandle, part, &value, 0) != CURLUE_OK)
            return false;
        char16_t* wide = Utf8ToWide(nullptr, 0, value);
        curl_free(value);
        if (wide == nullptr)
            return false;
        out = WString(wide);
        MemFree(wide);
        return true;
    }
    // Nothing but a host and a port after the scheme: no user, query or fragment, and the
    // path is the root. A mirror written with a scheme or a path would otherwise lose the
    // rest unseen, or have its scheme read as the host.
    bool HostAndPortOnly() const {
        char* path = Raw(CURLUPART_PATH);
        bool ok = path != nullptr && path[0] == '/' && path[1] == 0;
        curl_free(path);
        static const CURLUPart extraParts[] = {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                                               CURLUPART_FRAGMENT};
        for (CURLUPart part : extraParts) {
            char* value = Raw(part);
            ok = ok && value == nullptr;
            curl_free(value);
        }
        return ok;
    }
    // The raw part, for handing on to another handle; caller frees with curl_free.
    char* Raw(CURLUPart part) const {
        char* value = nullptr;
        if (mHandle == nullptr || curl_url_get(mHandle, part, &value, 0) != CURLUE_OK)
            return nullptr;
        return value;
    }

private:
    CURLU* mHandle;
};

// The host without the brackets of an IPv6 literal.
WString Unbracketed(const WString& host) {
    if (host.Length() >= 2 && host[0] == u'[' && host[host.Length() - 1] == u']')
        return host.Substring(1, host.Length() - 2);
    return host;
}

} // namespace

bool ParseWebAddress(const char16_t* text, WebAddress& parts) {
    parts = WebAddress();
    Url url;
    WString scheme, host, port;
    if (!url.Set(text) || !url.Get(CURLUPART_SCHEME, scheme) || !url.Get(CURLUPART_HOST, host) || host.IsEmpty())
        return false;
    if (url.Get(CURLUPART_PORT, port)) {
        // curl has checked the digits and the range already.
        int value = 0;
        for (int i = 0; i < port.Length(); i++)
            value = value * 10 + (port[i] - u'0');
        parts.port = value;
    }
    parts.scheme = scheme.ToLower();
    parts.host = Unbracketed(host).ToLower();
    return true;
}

bool WithOtherHost(const char16_t* address, const char16_t* mirror, WString& result) {
    result = WString();
    Url url;
    if (!url.Set(address)) {
        PrintLine(u"[WS] Address %ls cannot be read", NonNull(address));
        return false;
    }
    // The mirror is read as the authority of an address of its own.
    WString mirrorAddress(u"http://");
    mirrorAddress += NonNull(mirror);
    mirrorAddress += u"/";
    Url other;
    char* host = nullptr;
    bool ok = other.Set(mirrorAddress) && other.HostAndPortOnly() && (host = other.Raw(CURLUPART_HOST)) != nullptr &&
              url.SetPart(CURLUPART_HOST, host);
    curl_free(host);
    // The zone of a link-local host goes with it: the mirror's, or none.
    if (ok) {
        char* zone = other.Raw(CURLUPART_ZONEID);
        ok = url.SetPart(CURLUPART_ZONEID, zone);
        curl_free(zone);
    }
    if (ok) {
        char* port = other.Raw(CURLUPART_PORT);
        if (port != nullptr)
            ok = url.SetPart(CURLUPART_PORT, port);
        curl_free(port);
    }
    if (!ok || !url.Get(CURLUPART_URL, result)) {
        PrintLine(u"[WS] Mirror %ls cannot take the place of the host of %ls", NonNull(mirror), NonNull(address));
        result = WString();
        return false;
    }
    return true;
}

} // namespace Volux
