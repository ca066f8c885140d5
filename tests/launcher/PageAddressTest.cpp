#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/PageAddress.h"

namespace Volux {
namespace {

TEST(GameSizeTest, AddressesCarryTheGameSize) {
    struct Case {
        const char16_t* address;
        bool found;
        int width;
        int height;
    } cases[] = {
        {u"http://g.example/play?w=1024&h=768", true, 1024, 768},
        {u"http://g.example/play?w=0&h=768", false, 0, 0},
        {u"http://g.example/play?w=1024", false, 1024, 0},
        {u"http://g.example/play?w=abc&h=768", false, 0, 0},
        {u"http://g.example/play?w=9999999&h=768", false, 0, 0},  // no such screen
        {u"http://g.example/play?h=600&x=1&w=800", true, 800, 600},
        {u"w=640&h=480", true, 640, 480},                          // the query alone
        {u"http://g.example/play?w=800&h=600&w=1024", true, 800, 600},  // the leftmost key wins
        // Keys only at the start of a query parameter: "show=", "width=" and paths are no keys.
        {u"http://g.example/play?show=1&w=1024&h=768", true, 1024, 768},
        {u"http://g.example/play?w=1024&width=1200&h=768", true, 1024, 768},
        {u"http://g.example/play?w=1024&width=1200", false, 1024, 0},
        {u"http://g.example/show=800&h=600", false, 0, 0},
        {u"http://g.example/w=800/play?h=600", false, 0, 0},
        {u"http://g.example/play?sw=800&sh=600", false, 0, 0},
        {u"http://g.example/play?x=1&&w=800&h=600", true, 800, 600},
        // The leftmost key counts even when its word is empty or no number.
        {u"http://g.example/play?w=&h=600&w=800", false, 0, 0},
        {u"http://g.example/play?w=-800&h=600&w=700", false, 0, 0},
        {u"http://g.example/play?w=800&h=&h=600", false, 800, 0},
        {u"http://g.example/play?w=800&h", false, 800, 0},
        {u"", false, 0, 0},
    };
    for (const Case& c : cases) {
        int width = -1;
        int height = -1;
        EXPECT_EQ(ReadGameSize(c.address, width, height), c.found) << (&c - cases);
        if (c.found) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

TEST(IdWordTest, KeysCountOnlyAtAParameterStart) {
    const std::u16string longWord(_MAX_ID_WORD, u'7');
    const std::u16string tooLong(_MAX_ID_WORD + 1, u'7');
    struct Case {
        std::u16string address;
        const char16_t* idKey;
        const char16_t* altIdKey;
        const char16_t* id;
    } cases[] = {
        {u"http://g.example/play?sid=123&w=800", u"sid", u"serverid", u"123"},
        {u"http://g.example/play?x=1&sid=s_9a", u"sid", u"serverid", u"s_9a"},
        {u"sid=42", u"sid", u"", u"42"},
        // Look-alike keys: a longer key that ends in the key, a key in the path, another case.
        {u"http://g.example/play?xsid=666&sid=5", u"sid", u"", u"5"},
        {u"http://g.example/play?xsid=666", u"sid", u"", u""},
        {u"http://g.example/sid=666/play", u"sid", u"", u""},
        {u"http://g.example/play?SID=666", u"sid", u"", u""},
        {u"http://g.example/play?sidx=666", u"sid", u"", u""},
        // The word ends at the first character that is no word character.
        {u"http://g.example/play?sid=12-34", u"sid", u"", u"12"},
        {u"http://g.example/play?sid=12#frag", u"sid", u"", u"12"},
        // The alternative key only when the first finds nothing.
        {u"http://g.example/play?serverid=77", u"sid", u"serverid", u"77"},
        {u"http://g.example/play?serverid=77&sid=5", u"sid", u"serverid", u"5"},
        // Missing, empty or overlong words, and empty keys.
        {u"http://g.example/play?sid=&sid=5", u"sid", u"", u""},
        {u"http://g.example/play?sid", u"sid", u"", u""},
        {u"http://g.example/play?sid=" + longWord, u"sid", u"", nullptr},
        {u"http://g.example/play?sid=" + tooLong, u"sid", u"", u""},
        {u"http://g.example/play?=5", u"", u"", u""},
        {u"", u"sid", u"serverid", u""},
    };
    for (const Case& c : cases) {
        const std::u16string expected = c.id != nullptr ? c.id : longWord;
        EXPECT_EQ(std::u16string(ReadServerId(c.address.c_str(), c.idKey, c.altIdKey).Text()), expected)
            << VoluxTest::Narrow(c.address);
    }
}

} // namespace
} // namespace Volux
