// Rules over page addresses: which pages carry the game, which belong in the frames, and the
// game size an address asks for. Plain functions over the address lists the scripts give.
#pragma once

#include "Common/Array.h"
#include "Common/WString.h"

namespace Volux {

// The address lists that setFrameURLs and setQuietURLs fill.
struct PageAddressLists {
    Array<WString> frameURLs;  // addresses of pages that belong in frames
    Array<WString> quietURLs;  // addresses whose pages stay quiet: the game itself is on them
};

// The address contains one of the quiet texts: the game itself is on the page. Empty entries
// match nothing.
bool IsGameAddress(const PageAddressLists& lists, const char16_t* address);
// The address starts (case-sensitive) with one of the frame addresses: the page belongs in the
// frame window. Empty entries match nothing.
bool IsFrameAddress(const PageAddressLists& lists, const char16_t* address);
// The game size an address carries as "w=<word>" and "h=<word>", each key taken only at the
// start of the address or right after "?" or "&" (so "show=" and "width=" are no keys); the
// leftmost such key counts. False unless both read as non-zero numbers of at most 5 digits.
bool ReadGameSize(const char16_t* address, int& width, int& height);

// Longest id word taken from an address; a longer one is no id at all.
constexpr int _MAX_ID_WORD = 64;
// The word of the leftmost "<key>=<word>" that starts a query parameter (at the start of the
// address or right after "?" or "&"), with word characters only (letters, digits, "_"); the
// key is compared exactly. Empty for an empty key, no such parameter, an empty word or one
// longer than _MAX_ID_WORD.
WString ReadIdWord(const char16_t* address, const char16_t* key);
// The id a game or server address carries: the idKey word, else the altIdKey word.
WString ReadServerId(const char16_t* address, const char16_t* idKey, const char16_t* altIdKey);

} // namespace Volux
