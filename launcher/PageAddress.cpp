/*
 * Scans address text: the quiet list is matched anywhere in the address and the frame list as a
 * prefix, and query parameters are read by key, where a key counts only at the start of the
 * address or after "?" or "&". ReadGameSize and ReadServerId are built on the two private readers,
 * and the public functions map a null address to an empty one with NonNull.
 */
#include "launcher/PageAddress.h"

#include "Regex/Regex.h"

namespace Volux {

namespace {

bool IsWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// The number of the leftmost "<key>=<word>" that starts a query parameter; 0 when there is
// none or its word is not a number of at most 5 digits. The key is found without its word:
// a leftmost key with an empty word ("w=&...") or none ("w=-1") is still the one that counts.
int ReadSizeWord(const char16_t* address, const char16_t* key) {
    // The key is compiled as a regular expression, so u"w=" matches literally; a key that fails to
    // compile reads as 0.
    Regex regex;
    if (!regex.Compile(key))
        return 0;
    int start = 0;
    int first = 0;
    // start is where the key matched and first is where its word begins. A match inside another
    // parameter, such as the "w=" of "show=3", is passed over, and the search resumes one
    // character on; for "show=3&w=800" the second match, after "&", gives 800.
    for (int from = 0; regex.Search(address, &start, &first, from); from = start + 1) {
        if (start > 0 && address[start - 1] != u'?' && address[start - 1] != u'&')
            continue;
        int end = first;
        // The scan stops one character past 5, so a sixth word character is enough to reject the
        // word without reading the rest.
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
        if (!lists.quietURLs[i].IsEmpty() && Text::FindText(NonNull(address), lists.quietURLs[i], true) >= 0)
            return true;
    }
    return false;
}

bool IsFrameAddress(const PageAddressLists& lists, const char16_t* address) {
    for (_dword i = 0; i < lists.frameURLs.Count(); i++) {
        if (!lists.frameURLs[i].IsEmpty() && Text::StartsWith(NonNull(address), lists.frameURLs[i], true))
            return true;
    }
    return false;
}

bool ReadGameSize(const char16_t* address, int& width, int& height) {
    width = ReadSizeWord(NonNull(address), u"w=");
    // Height is read only for a non-zero width, so a failed width leaves both at 0.
    height = width != 0 ? ReadSizeWord(NonNull(address), u"h=") : 0;
    return width != 0 && height != 0;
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
        // Unlike the size reader, an empty word at the leftmost key ends the search: "?id=&id=7"
        // gives no id.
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
