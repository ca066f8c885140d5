// Choosing a proxy for an address from the system's proxy and bypass lists.
#include "Storage/WebProxy.h"

#include "Common/Array.h"
#include "Common/StringFormatter.h"
#include "Storage/WebAddress.h"

namespace Volux {

namespace {

// '*' matches any run of characters; 'A'..'Z' match without case.
bool WildcardMatch(const char16_t* pattern, const char16_t* text) {
    // Walks pattern and text together. At a '*' it skips the whole run of stars, then tries the
    // rest of the pattern at each later position of the text, backtracking on failure. Example:
    // "*.corp" against "a.corp" fails at "a.corp" and matches at ".corp".
    while (*pattern != 0) {
        if (*pattern == u'*') {
            while (*pattern == u'*')
                pattern++;
            if (*pattern == 0)
                return true;
            for (; *text != 0; text++)
                if (WildcardMatch(pattern, text))
                    return true;
            return false;
        }
        if (*text == 0 || Text::Fold(*pattern) != Text::Fold(*text))
            return false;
        pattern++;
        text++;
    }
    // The pattern is used up, so the text must be too: "corp" does not match "corporate".
    return *text == 0;
}

bool IsLoopback(const WString& host) {
    // A purely textual test: any "127." prefix counts, while "::1" counts only in exactly that
    // form.
    return host == u"localhost" || host.StartsWith(u"127.") || host == u"::1";
}

bool Bypassed(const char16_t* bypass, const WString& host) {
    if (IsLoopback(host))
        return true;
    Array<WString> patterns;
    Split(bypass, patterns, u"; ,\t\r\n", u" \t");
    for (_dword i = 0; i < patterns.Count(); i++) {
        const WString& pattern = patterns[i];
        if (pattern.IsEmpty())
            continue;
        // "<local>" covers plain names only, with no dot and no colon. So "intranet" bypasses the
        // proxy, while "intranet.corp" and IPv6 literals do not.
        if (pattern.Compare(u"<local>", false) == 0) {
            if (host.FindChar(u'.') < 0 && host.FindChar(u':') < 0)
                return true;
        } else if (WildcardMatch(pattern, host)) {
            return true;
        }
    }
    return false;
}

} // namespace

WString PickProxy(const char16_t* proxies, const char16_t* bypass, const char16_t* address) {
    WebAddress parts;
    // An unparsable address or a bypassed host gets an empty text, which the caller sets as a
    // direct connection.
    if (!ParseWebAddress(address, parts) || Bypassed(bypass, parts.host))
        return WString();
    const WString& scheme = parts.scheme;
    Array<WString> entries;
    Split(proxies, entries, u"; \t\r\n", u" \t");
    WString chosen, common;
    for (_dword i = 0; i < entries.Count(); i++) {
        const WString& entry = entries[i];
        // A "scheme=proxy" entry serves one scheme, and the first match wins. The first entry
        // without '=' is the fallback for all schemes. Example: "http=p1:80;https=p2:443" with an
        // https address picks "p2:443".
        int equals = entry.FindChar(u'=');
        if (equals < 0) {
            if (common.IsEmpty())
                common = entry;
        } else if (chosen.IsEmpty() && entry.Substring(0, equals).Compare(scheme, false) == 0) {
            chosen = entry.Substring(equals + 1);
        }
    }
    if (chosen.IsEmpty())
        chosen = common;
    if (chosen.IsEmpty())
        return WString();
    if (chosen.FindText(u"://") >= 0)
        return chosen;
    return u"http://" + chosen;
}

} // namespace Volux
