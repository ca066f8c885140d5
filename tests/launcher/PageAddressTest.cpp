#include <gtest/gtest.h>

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

} // namespace
} // namespace Volux
