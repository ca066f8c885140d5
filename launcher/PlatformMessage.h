// The byte messages the game platform's client library takes: little-endian numbers, and texts
// in the system code page without terminator. Sizes and lengths are in bytes of that code page,
// never in characters.
#pragma once

#include "Common/Base.h"
#include "Common/ByteBuffer.h"

namespace Volux {

constexpr _dword _PLATFORM_OPEN_PAGE = 3;
constexpr _dword _PLATFORM_PAYMENT = 6;

// Longest texts the library takes, in bytes.
constexpr int _PLATFORM_NAME_BYTES = 63;
constexpr int _PLATFORM_ADDRESS_BYTES = 2047;
constexpr int _PLATFORM_PAYMENT_BYTES = 65536;
constexpr int _PLATFORM_CONNECT_BYTES = 2047;

enum PlatformTextResult {
    _PLATFORM_TEXT_DONE,
    _PLATFORM_TEXT_TOO_LONG,
    _PLATFORM_TEXT_FAILED,  // no memory, or the code page would not take it
};

// The text in the system code page, without terminator. A text that needs more than maxBytes is
// refused or, with cut, shortened to the whole characters that fit.
PlatformTextResult PlatformText(const char16_t* text, int maxBytes, bool cut, ByteBuffer& out);

// Open page: type, payload length, the two numbers, then name and address, each after its
// 16-bit length. A longer name is cut; a longer address is refused with a log line.
bool BuildOpenPageMessage(int first, int second, const char16_t* name, const char16_t* address, ByteBuffer& out);

// Payment: type, text length, text. A longer text is refused with a log line: a cut one would
// be another request.
bool BuildPaymentMessage(const char16_t* text, ByteBuffer& out);

} // namespace Volux
