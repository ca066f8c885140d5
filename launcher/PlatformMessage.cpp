/*
 * Converts texts to the system code page and packs them into the two platform messages.
 * PlatformText measures a text, refuses it or cuts it to the byte limit, and writes it into a
 * buffer; FieldText turns that result into one log line. BuildOpenPageMessage and
 * BuildPaymentMessage then lay out little-endian numbers and the converted bytes. Each builder
 * resets its output first and leaves it empty on failure.
 */
#include "launcher/PlatformMessage.h"

#include "Common/Log.h"
#include "Common/WString.h"
#include "Platform/CodePage.h"

namespace Volux {

namespace {

// The lowest byte comes first: 0x01020304 becomes the bytes 04 03 02 01.
bool AppendU32(ByteBuffer& out, _dword value) {
    const _byte bytes[4] = {_byte(value), _byte(value >> 8), _byte(value >> 16), _byte(value >> 24)};
    return out.Append(bytes, 4);
}

// Only the low 16 bits of the value are written.
bool AppendU16(ByteBuffer& out, _dword value) {
    const _byte bytes[2] = {_byte(value), _byte(value >> 8)};
    return out.Append(bytes, 2);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

} // namespace

PlatformTextResult PlatformText(const char16_t* text, int maxBytes, bool cut, ByteBuffer& out) {
    out.Reset();
    text = NonNull(text);
    const int units = Text::Length(text);
    // A null or empty text gives an empty buffer and success.
    if (units == 0)
        return _PLATFORM_TEXT_DONE;
    // A first call with no buffer measures the bytes the whole text needs.
    int need = CodePage::FromWide(nullptr, 0, text, units);
    int take = units;
    if (need > maxBytes) {
        if (!cut)
            return _PLATFORM_TEXT_TOO_LONG;
        // The longest run of whole characters that fits: every character needs a byte, so
        // more than twice the limit in units (surrogate pairs) never fits.
        take = units < maxBytes * 2 ? units : maxBytes * 2;
        // Steps back one unit at a time and never ends on a high surrogate, so no pair is split.
        // With a limit of 63 and 70 one-byte characters, the loop starts at 70 units and stops at
        // 63.
        for (;; take--) {
            if (take > 0 && IsHighSurrogate(text[take - 1]))
                continue;
            need = take == 0 ? 0 : CodePage::FromWide(nullptr, 0, text, take);
            if (need <= maxBytes)
                break;
        }
        // When not one character fits, the buffer stays empty and the result is still success.
        if (take == 0)
            return _PLATFORM_TEXT_DONE;
    }
    if (need <= 0 || !out.Allocate(_dword(need)))
        return _PLATFORM_TEXT_FAILED;
    // The conversion is repeated into the allocated buffer. A size that differs from the measured
    // one resets the output and fails.
    const int written = CodePage::FromWide(reinterpret_cast<char*>(out.data), need, text, take);
    if (written != need) {
        out.Reset();
        return _PLATFORM_TEXT_FAILED;
    }
    return _PLATFORM_TEXT_DONE;
}

namespace {

// The text for a message field, with one log line when it cannot be sent.
bool FieldText(const char16_t* what, const char16_t* text, int maxBytes, bool cut, ByteBuffer& out) {
    switch (PlatformText(text, maxBytes, cut, out)) {
    case _PLATFORM_TEXT_DONE:
        return true;
    case _PLATFORM_TEXT_TOO_LONG:
        PrintLine(u"[MC] Platform %ls longer than %d bytes refused", what, maxBytes);
        return false;
    default:
        PrintLine(u"[MC] Platform %ls cannot be converted", what);
        return false;
    }
}

} // namespace

bool BuildOpenPageMessage(int first, int second, const char16_t* name, const char16_t* address, ByteBuffer& out) {
    out.Reset();
    ByteBuffer nameBytes;
    ByteBuffer addressBytes;
    if (!FieldText(u"page name", name, _PLATFORM_NAME_BYTES, true, nameBytes) ||
        !FieldText(u"page address", address, _PLATFORM_ADDRESS_BYTES, false, addressBytes))
        return false;
    // The payload length counts the two 32-bit numbers and the two 16-bit lengths (12 bytes) plus
    // both texts. A 5-byte name and a 20-byte address give 37, and 45 bytes in all.
    const bool built = AppendU32(out, _PLATFORM_OPEN_PAGE) && AppendU32(out, 12 + nameBytes.size + addressBytes.size) &&
                       AppendU32(out, _dword(first)) && AppendU32(out, _dword(second)) &&
                       AppendU16(out, nameBytes.size) && out.Append(nameBytes.data, nameBytes.size) &&
                       AppendU16(out, addressBytes.size) && out.Append(addressBytes.data, addressBytes.size);
    if (!built) {
        PrintLine(u"[MC] Platform message of %u bytes cannot be built", out.size);
        out.Reset();
    }
    return built;
}

bool BuildPaymentMessage(const char16_t* text, ByteBuffer& out) {
    out.Reset();
    ByteBuffer textBytes;
    // The payment text is never cut, and its 32-bit length comes straight after the type.
    if (!FieldText(u"payment text", text, _PLATFORM_PAYMENT_BYTES, false, textBytes))
        return false;
    const bool built = AppendU32(out, _PLATFORM_PAYMENT) && AppendU32(out, textBytes.size) &&
                       out.Append(textBytes.data, textBytes.size);
    if (!built) {
        PrintLine(u"[MC] Platform message of %u bytes cannot be built", out.size);
        out.Reset();
    }
    return built;
}

} // namespace Volux
