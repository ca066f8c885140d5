#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/PlatformMessage.h"

namespace Volux {
namespace {

using VoluxTest::LogCapture;

std::string Bytes(const ByteBuffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size); }

// The code page's form of a text, or "<refused>".
std::string Narrow(const char16_t* text, int maxBytes, bool cut) {
    ByteBuffer out;
    return PlatformText(text, maxBytes, cut, out) == _PLATFORM_TEXT_DONE ? Bytes(out) : "<refused>";
}

// The code page the tests run under, told by what it makes of two CJK characters: the rows with
// non-ASCII text hold the bytes of the two multi-byte code pages a player's system or a test
// host has. Under a single-byte code page only the ASCII rows apply.
const std::string _UTF8_PROBE = "\xE6\x94\xAF\xE4\xBB\x98";
const std::string _GBK_PROBE = "\xD6\xA7\xB8\xB6";
std::string CodePageProbe() { return Narrow(u"支付", 100, false); }

struct MessageCase {
    const char* codePage;  // probe bytes the row needs; empty for any code page
    const char16_t* name;
    const char16_t* address;  // the payment text for payment rows
    std::string bytes;
};

TEST(PlatformMessageTest, OpenPageLayoutCountsCodePageBytes) {
    const MessageCase cases[] = {
        {"", u"Pay", u"http://p.example/a",
         std::string("\x03\0\0\0" "\x21\0\0\0" "\x07\0\0\0" "\xFE\xFF\xFF\xFF" "\x03\0" "Pay" "\x12\0"
                     "http://p.example/a", 41)},
        {"", u"", u"", std::string("\x03\0\0\0" "\x0C\0\0\0" "\x07\0\0\0" "\xFE\xFF\xFF\xFF" "\0\0" "\0\0", 20)},
        // Lengths are bytes of the code page: two characters of name are six bytes in UTF-8.
        {"\xE6\x94\xAF\xE4\xBB\x98", u"充值", u"http://p.example/支付",
         std::string("\x03\0\0\0" "\x29\0\0\0" "\x07\0\0\0" "\xFE\xFF\xFF\xFF" "\x06\0" "\xE5\x85\x85\xE5\x80\xBC"
                     "\x17\0" "http://p.example/\xE6\x94\xAF\xE4\xBB\x98", 49)},
        {"\xD6\xA7\xB8\xB6", u"充值", u"http://p.example/支付",
         std::string("\x03\0\0\0" "\x25\0\0\0" "\x07\0\0\0" "\xFE\xFF\xFF\xFF" "\x04\0" "\xB3\xE4\xD6\xB5"
                     "\x15\0" "http://p.example/\xD6\xA7\xB8\xB6", 45)},
    };
    const std::string probe = CodePageProbe();
    for (const MessageCase& c : cases) {
        if (c.codePage[0] != 0 && probe != c.codePage)
            continue;
        ByteBuffer message;
        ASSERT_TRUE(BuildOpenPageMessage(7, -2, c.name, c.address, message));
        EXPECT_EQ(Bytes(message), c.bytes) << VoluxTest::Narrow(c.address);
    }
}

TEST(PlatformMessageTest, PaymentLayoutCountsCodePageBytes) {
    const MessageCase cases[] = {
        {"", nullptr, u"order=42&sig=ab", std::string("\x06\0\0\0" "\x0F\0\0\0" "order=42&sig=ab", 23)},
        {"", nullptr, u"", std::string("\x06\0\0\0" "\0\0\0\0", 8)},
        {"\xE6\x94\xAF\xE4\xBB\x98", nullptr, u"支付=1",
         std::string("\x06\0\0\0" "\x08\0\0\0" "\xE6\x94\xAF\xE4\xBB\x98=1", 16)},
        {"\xD6\xA7\xB8\xB6", nullptr, u"支付=1", std::string("\x06\0\0\0" "\x06\0\0\0" "\xD6\xA7\xB8\xB6=1", 14)},
    };
    const std::string probe = CodePageProbe();
    for (const MessageCase& c : cases) {
        if (c.codePage[0] != 0 && probe != c.codePage)
            continue;
        ByteBuffer message;
        ASSERT_TRUE(BuildPaymentMessage(c.address, message));
        EXPECT_EQ(Bytes(message), c.bytes) << VoluxTest::Narrow(c.address);
    }
}

TEST(PlatformMessageTest, SizeLimitsCutTheNameAndRefuseTheRest) {
    LogCapture log;
    const std::u16string name63(63, u'n');
    const std::u16string address2047(2047, u'a');
    const std::u16string payment65536(65536, u'p');

    ByteBuffer message;
    ASSERT_TRUE(BuildOpenPageMessage(1, 1, (name63 + u"N").c_str(), address2047.c_str(), message));
    EXPECT_EQ(message.size, 20u + 63 + 2047);
    EXPECT_EQ(Bytes(message).substr(16, 2 + 63), std::string("\x3F\0", 2) + std::string(63, 'n'));
    EXPECT_EQ(Bytes(message).substr(16 + 2 + 63, 2), std::string("\xFF\x07", 2));

    EXPECT_FALSE(BuildOpenPageMessage(1, 1, u"n", (address2047 + u"a").c_str(), message));
    EXPECT_EQ(message.size, 0u);
    EXPECT_NE(log.trace.find(u"[MC] Platform page address longer than 2047 bytes refused"), std::u16string::npos);

    ASSERT_TRUE(BuildPaymentMessage(payment65536.c_str(), message));
    EXPECT_EQ(message.size, 8u + 65536);
    EXPECT_EQ(Bytes(message).substr(4, 4), std::string("\0\0\x01\0", 4));
    EXPECT_FALSE(BuildPaymentMessage((payment65536 + u"p").c_str(), message));
    EXPECT_NE(log.trace.find(u"[MC] Platform payment text longer than 65536 bytes refused"), std::u16string::npos);
}

TEST(PlatformMessageTest, CutNamesKeepWholeCharacters) {
    // A 64th byte falls inside a character: the cut goes before it, never through it.
    struct Case {
        const char* codePage;
        std::u16string name;
        std::string bytes;
    };
    std::string utf8Cut = "a";
    std::string gbkCut = "a";
    for (int i = 0; i < 20; i++)
        utf8Cut += "\xE5\x85\x85";
    for (int i = 0; i < 31; i++)
        gbkCut += "\xB3\xE4";
    const Case cases[] = {
        {"", std::u16string(62, u'a') + u"\U0001F600", std::string(62, 'a')},  // a pair is one character
        {"\xE6\x94\xAF\xE4\xBB\x98", u"a" + std::u16string(40, u'充'), utf8Cut},
        {"\xD6\xA7\xB8\xB6", u"a" + std::u16string(40, u'充'), gbkCut},
    };
    const std::string probe = CodePageProbe();
    for (const Case& c : cases) {
        if (c.codePage[0] != 0 && probe != c.codePage)
            continue;
        const std::string cut = Narrow(c.name.c_str(), _PLATFORM_NAME_BYTES, true);
        if (c.codePage[0] == 0 && probe != _UTF8_PROBE) {
            // A single-byte code page may have no form for the pair but '?': whatever it has
            // fits, and the name is never left with half a pair.
            EXPECT_EQ(cut.substr(0, 62), c.bytes);
            continue;
        }
        EXPECT_EQ(cut, c.bytes);
        EXPECT_EQ(Narrow(c.name.c_str(), _PLATFORM_NAME_BYTES, false), "<refused>");
    }
}

} // namespace
} // namespace Volux
