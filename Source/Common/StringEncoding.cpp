// UTF-8 encoder and decoder of the engine, and the ANSI code-page conversions on top of the
// platform converter.
#include "Common/StringEncoding.h"

#include "Common/Memory.h"
#include "Common/WString.h"
#include "Platform/CodePage.h"

namespace Volux {

namespace {
constexpr const char16_t* _SOURCE = u"Common/StringEncoding";

int SourceLength(const char16_t* src, int count) {
    int n = 0;
    while ((count < 0 || n < count) && src[n] != 0)
        n++;
    return n;
}

int SourceLength(const char* src, int count) {
    int n = 0;
    while ((count < 0 || n < count) && src[n] != 0)
        n++;
    return n;
}

template <class T>
T* Allocate(int units) {
    return static_cast<T*>(MemAlloc(size_t(units) * sizeof(T)));
}

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-16 units at src[i] that go into one UTF-8 sequence (2 for a surrogate pair), and the
// bytes that sequence takes. A surrogate without its partner is encoded alone in 3 bytes, so
// such text still comes back unchanged.
inline int Utf8Bytes(const char16_t* src, int i, int units, int& taken) {
    char16_t u = src[i];
    taken = 1;
    if (IsHighSurrogate(u) && i + 1 < units && IsLowSurrogate(src[i + 1])) {
        taken = 2;
        return 4;
    }
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// One UTF-8 sequence at b, with remaining bytes left: how many bytes it takes (0: it runs
// past the end, where decoding stops) and how many UTF-16 units it gives (0: nothing; a stray
// byte, or a 4-byte form outside the planes beyond the basic one). 2- and 3-byte forms do not
// check their continuation bytes; a 4-byte form does, so a stray lead never eats the text
// after it.
struct Sequence {
    int bytes;
    int units;
    _dword code;  // the character, when units is not 0
};

inline Sequence NextSequence(const unsigned char* b, int remaining) {
    unsigned char b0 = b[0];
    if (b0 < 0x80)
        return {1, 1, b0};
    if ((b0 & 0xE0) == 0xC0) {
        if (remaining < 2)
            return {0, 0, 0};
        return {2, 1, _dword(b0 & 0x1F) << 6 | (b[1] & 0x3F)};
    }
    if ((b0 & 0xF0) == 0xE0) {
        if (remaining < 3)
            return {0, 0, 0};
        return {3, 1, _dword(b0 & 0x0F) << 12 | _dword(b[1] & 0x3F) << 6 | (b[2] & 0x3F)};
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        for (int k = 1; k < 4 && k < remaining; k++)
            if ((b[k] & 0xC0) != 0x80)
                return {1, 0, 0};
        if (remaining < 4)
            return {0, 0, 0};
        _dword code = _dword(b0 & 0x07) << 18 | _dword(b[1] & 0x3F) << 12 | _dword(b[2] & 0x3F) << 6 | (b[3] & 0x3F);
        bool character = code >= 0x10000 && code <= 0x10FFFF;
        return {4, character ? 2 : 0, code};
    }
    return {1, 0, 0};
}
// Whether the next unit the text gives, past stray bytes that give none, is a low surrogate.
inline bool NextUnitIsLowSurrogate(const unsigned char* b, int remaining) {
    for (int k = 0; k < remaining;) {
        Sequence sequence = NextSequence(b + k, remaining - k);
        if (sequence.bytes == 0)
            return false;
        if (sequence.units != 0)
            return sequence.units == 1 && IsLowSurrogate(char16_t(sequence.code));
        k += sequence.bytes;
    }
    return false;
}
} // namespace

char* WideToUtf8(char* dst, int capacity, const char16_t* src, int count, int* outLength, bool* truncated) {
    if (outLength != nullptr)
        *outLength = 0;
    if (truncated != nullptr)
        *truncated = false;
    const char16_t* str = src;
    if (!VOLUX_CHECK(_SOURCE, str != _null))
        src = _EMPTY_TEXT;
    int units = SourceLength(src, count);
    if (dst == nullptr) {
        int bytes = 0;
        for (int i = 0, taken = 1; i < units; i += taken)
            bytes += Utf8Bytes(src, i, units, taken);
        dst = Allocate<char>(bytes + 1);
        if (dst == nullptr)
            return nullptr;
        capacity = bytes + 1;
    }
    if (capacity <= 0)
        return dst;
    int written = 0;
    for (int i = 0, taken = 1; i < units; i += taken) {
        char16_t u = src[i];
        int need = Utf8Bytes(src, i, units, taken);
        if (written + need > capacity - 1) {
            if (truncated != nullptr)
                *truncated = true;
            break;
        }
        if (need == 4) {
            _dword code = 0x10000 + (_dword(u - 0xD800) << 10) + _dword(src[i + 1] - 0xDC00);
            dst[written++] = char(0xF0 | code >> 18);
            dst[written++] = char(0x80 | ((code >> 12) & 0x3F));
            dst[written++] = char(0x80 | ((code >> 6) & 0x3F));
            dst[written++] = char(0x80 | (code & 0x3F));
        } else if (need == 1) {
            dst[written++] = char(u);
        } else if (need == 2) {
            dst[written++] = char(0xC0 | u >> 6);
            dst[written++] = char(0x80 | (u & 0x3F));
        } else {
            dst[written++] = char(0xE0 | u >> 12);
            dst[written++] = char(0x80 | ((u >> 6) & 0x3F));
            dst[written++] = char(0x80 | (u & 0x3F));
        }
    }
    dst[written] = 0;
    if (outLength != nullptr)
        *outLength = written;
    return dst;
}

char16_t* Utf8ToWide(char16_t* dst, int capacity, const char* src, int count, int* outLength, bool* truncated) {
    if (outLength != nullptr)
        *outLength = 0;
    if (truncated != nullptr)
        *truncated = false;
    const char* str = src;
    if (!VOLUX_CHECK(_SOURCE, str != _null))
        src = "";
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src);
    int size = SourceLength(src, count);
    int characters = 0;
    for (int i = 0; i < size;) {
        Sequence sequence = NextSequence(bytes + i, size - i);
        if (sequence.bytes == 0)
            break;  // a sequence running past the end is dropped
        characters += sequence.units;
        i += sequence.bytes;
    }
    if (dst == nullptr) {
        dst = Allocate<char16_t>(characters + 1);
        if (dst == nullptr)
            return nullptr;
        capacity = characters + 1;
    }
    if (capacity <= 0)
        return dst;
    if (characters > capacity - 1) {
        characters = capacity - 1;
        if (truncated != nullptr)
            *truncated = true;
    }
    int produced = 0;
    for (int i = 0; i < size && produced < characters;) {
        Sequence sequence = NextSequence(bytes + i, size - i);
        if (sequence.bytes == 0)
            break;
        i += sequence.bytes;
        if (sequence.units == 2) {
            // A pair that would not fit whole is left out: the cut has room for one unit only.
            if (produced + 2 > characters)
                break;
            _dword code = sequence.code - 0x10000;
            dst[produced++] = char16_t(0xD800 + (code >> 10));
            dst[produced++] = char16_t(0xDC00 + (code & 0x3FF));
        } else if (sequence.units == 1) {
            // Older text holds a pair as two 3-byte halves: the cut does not keep the first
            // half without its partner.
            if (produced + 1 == characters && IsHighSurrogate(char16_t(sequence.code)) &&
                NextUnitIsLowSurrogate(bytes + i, size - i))
                break;
            dst[produced++] = char16_t(sequence.code);
        }
    }
    dst[produced] = 0;
    if (outLength != nullptr)
        *outLength = produced;
    return dst;
}

char16_t* AnsiToWide(char16_t* dst, int capacity, const char* src, int count, int* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    const char* str = src;
    if (!VOLUX_CHECK(_SOURCE, str != _null))
        src = "";
    int size = SourceLength(src, count);
    if (dst == nullptr) {
        int need = size == 0 ? 0 : CodePage::ToWide(nullptr, 0, src, size);
        dst = Allocate<char16_t>(need + 1);
        if (dst == nullptr)
            return nullptr;
        capacity = need + 1;
    }
    if (capacity <= 0)
        return dst;
    // A capacity of 1 leaves no room at all: the system converter, asked for 0 characters,
    // would only report the size it needs.
    int written = size == 0 || capacity == 1 ? 0 : CodePage::ToWide(dst, capacity - 1, src, size);
    if (written < 0 || written > capacity - 1)
        written = 0;
    dst[written] = 0;
    if (outLength != nullptr)
        *outLength = written;
    return dst;
}

char* WideToAnsi(char* dst, int capacity, const char16_t* src, int count, int* outLength) {
    if (outLength != nullptr)
        *outLength = 0;
    const char16_t* str = src;
    if (!VOLUX_CHECK(_SOURCE, str != _null))
        src = _EMPTY_TEXT;
    int units = SourceLength(src, count);
    if (dst == nullptr) {
        int need = units == 0 ? 0 : CodePage::FromWide(nullptr, 0, src, units);
        dst = Allocate<char>(need + 1);
        if (dst == nullptr)
            return nullptr;
        capacity = need + 1;
    }
    if (capacity <= 0)
        return dst;
    int written = units == 0 || capacity == 1 ? 0 : CodePage::FromWide(dst, capacity - 1, src, units);
    if (written < 0 || written > capacity - 1)
        written = 0;
    dst[written] = 0;
    if (outLength != nullptr)
        *outLength = written;
    return dst;
}

} // namespace Volux
