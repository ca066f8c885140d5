#include "launcher/PageAddress.h"

#include "Regex/Regex.h"
#include "Storage/WebAddress.h"

namespace Volux {

namespace {

bool IsWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The number of the leftmost "<key>=<word>" that starts a query parameter; 0 when there is
// none or its word is not a number of at most 5 digits. The key is found without its word:
// a leftmost key with an empty word ("w=&...") or none ("w=-1") is still the one that counts.
int ReadSizeWord(const char16_t* address, const char16_t* key) {
    Regex regex;
    if (!regex.Compile(key))
        return 0;
    int start = 0;
    int first = 0;
    for (int from = 0; regex.Search(address, &start, &first, from); from = start + 1) {
        if (start > 0 && address[start - 1] != u'?' && address[start - 1] != u'&')
            continue;
        int end = first;
        while (IsWordCharacter(address[end]) && end - first <= 5)
            end++;
        if (end - first > 5)
            return 0;
        int value = 0;
        for (int k = first; k < end; k++) {
            if (address[k] < u'0' || address[k] > u'9')
                return 0;
            value = value * 10 + (address[k] - u'0');
        }
        return value;
    }
    return 0;
}

} // namespace

bool IsGameAddress(const PageAddressLists& lists, const char16_t* address) {
    for (_dword i = 0; i < lists.quietURLs.Count(); i++) {
        if (IsAddressUnder(lists.quietURLs[i], address))
            return true;
    }
    return false;
}

bool IsFrameAddress(const PageAddressLists& lists, const char16_t* address) {
    for (_dword i = 0; i < lists.frameURLs.Count(); i++) {
        if (IsAddressUnder(lists.frameURLs[i], address))
            return true;
    }
    return false;
}

bool ReadGameSize(const char16_t* address, int& width, int& height) {
    width = ReadSizeWord(NonNull(address), u"w=");
    height = width != 0 ? ReadSizeWord(NonNull(address), u"h=") : 0;
    return width != 0 && height != 0;
}

namespace {

// An address taken apart for comparing: scheme, host, the port in effect, and the text after
// the authority split into path and query (without the fragment).
struct ComparedAddress {
    WebAddress parts;
    WString path;
    WString query;
    bool hasQuery = false;
};

int SchemePort(const WString& scheme) { return scheme == u"https" ? 443 : 80; }

// "." or "..", also spelled with %2e.
bool IsDotPart(const char16_t* part, int length) {
    int dots = 0;
    for (int i = 0; i < length;) {
        if (part[i] == u'.') {
            i++;
        } else if (part[i] == u'%' && i + 2 < length && part[i + 1] == u'2' &&
                   (part[i + 2] == u'e' || part[i + 2] == u'E')) {
            i += 3;
        } else {
            return false;
        }
        dots++;
    }
    return dots == 1 || dots == 2;
}

bool HasDotPart(const WString& path) {
    int start = 0;
    for (int i = 0; i <= path.Length(); i++) {
        if (i == path.Length() || path[i] == u'/') {
            if (i > start && IsDotPart(path.Text() + start, i - start))
                return true;
            start = i + 1;
        }
    }
    return false;
}

bool ReadComparedAddress(const char16_t* text, ComparedAddress& address) {
    if (!IsWebPageAddress(text) || !ParseWebAddress(text, address.parts))
        return false;
    if (address.parts.port == 0)
        address.parts.port = SchemePort(address.parts.scheme);
    // The authority ends at the first "/", "?" or "#" after "://" (a user part cannot hold
    // them), the path at the first "?" or "#".
    int at = Text::FindText(text, u"://", true) + 3;
    while (text[at] != 0 && text[at] != u'/' && text[at] != u'?' && text[at] != u'#')
        at++;
    const int pathStart = at;
    while (text[at] != 0 && text[at] != u'?' && text[at] != u'#')
        at++;
    address.path = pathStart == at ? WString(u"/") : WString(text + pathStart, at - pathStart);
    if (text[at] == u'?') {
        const int queryStart = ++at;
        while (text[at] != 0 && text[at] != u'#')
            at++;
        address.hasQuery = true;
        address.query = WString(text + queryStart, at - queryStart);
    }
    return true;
}

} // namespace

bool IsWebPageAddress(const char16_t* address) {
    if (address == nullptr)
        return false;
    if (!Text::StartsWith(address, u"http://", false) && !Text::StartsWith(address, u"https://", false))
        return false;
    for (int i = 0; address[i] != 0; i++) {
        if (address[i] <= 0x20 || address[i] == 0x7F || address[i] == u'\\')
            return false;
    }
    WebAddress parts;
    return ParseWebAddress(address, parts) && (parts.scheme == u"http" || parts.scheme == u"https");
}

bool IsPageDestination(const char16_t* address) {
    return IsWebPageAddress(address) || Text::Compare(NonNull(address), u"about:blank", false) == 0;
}

bool IsAddressUnder(const char16_t* listed, const char16_t* address) {
    ComparedAddress base;
    ComparedAddress page;
    if (!ReadComparedAddress(listed, base) || !ReadComparedAddress(address, page) || HasDotPart(page.path))
        return false;
    if (base.parts.scheme != page.parts.scheme || base.parts.host != page.parts.host ||
        base.parts.port != page.parts.port)
        return false;
    const WString& prefix = base.path;
    const bool pathCovered =
        page.path == prefix || (Text::StartsWith(page.path, prefix, true) &&
                                (prefix[prefix.Length() - 1] == u'/' || page.path[prefix.Length()] == u'/'));
    if (!pathCovered)
        return false;
    if (!base.hasQuery)
        return true;
    // A listed query names one page of the path itself, not of a folder under it.
    return page.path == prefix && page.hasQuery && Text::StartsWith(page.query, base.query, true);
}

WString ReadIdWord(const char16_t* address, const char16_t* key) {
    const char16_t* text = NonNull(address);
    const int keyLength = Text::Length(NonNull(key));
    if (keyLength == 0)
        return WString();
    for (int at = 0; text[at] != 0; at++) {
        if (at > 0 && text[at - 1] != u'?' && text[at - 1] != u'&')
            continue;
        if (!Text::StartsWith(text + at, key, true) || text[at + keyLength] != u'=')
            continue;
        const int first = at + keyLength + 1;
        int end = first;
        while (IsWordCharacter(text[end]) && end - first <= _MAX_ID_WORD)
            end++;
        if (end == first || end - first > _MAX_ID_WORD)
            return WString();
        return WString(text + first, end - first);
    }
    return WString();
}

WString ReadServerId(const char16_t* address, const char16_t* idKey, const char16_t* altIdKey) {
    WString word = ReadIdWord(address, idKey);
    return word.IsEmpty() ? ReadIdWord(address, altIdKey) : word;
}

} // namespace Volux
