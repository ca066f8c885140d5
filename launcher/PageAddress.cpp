#include "launcher/PageAddress.h"

#include "Regex/Regex.h"

namespace Volux {

namespace {

// The number of the leftmost "<key>=<word>" that starts a query parameter; 0 when there is
// none or its word is not a number of at most 5 digits.
int ReadSizeWord(const char16_t* address, const char16_t* pattern) {
    Regex regex;
    if (!regex.Compile(pattern))
        return 0;
    int start = 0;
    int end = 0;
    for (int from = 0; regex.Search(address, &start, &end, from); from = start + 1) {
        if (start > 0 && address[start - 1] != u'?' && address[start - 1] != u'&')
            continue;
        const int first = Text::FindChar(address + start, u'=') + start + 1;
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
    width = ReadSizeWord(NonNull(address), u"w=\\w+");
    height = width != 0 ? ReadSizeWord(NonNull(address), u"h=\\w+") : 0;
    return width != 0 && height != 0;
}

} // namespace Volux
