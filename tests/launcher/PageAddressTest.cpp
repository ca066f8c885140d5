/*
 * Table tests for the page-address helpers, each looping over a case array and streaming the row
 * index into any failure. ReadGameSize reads the w and h query keys; IsAddressUnder decides
 * whether a listed address covers a page; IsWebPageAddress and IsPageDestination sort out where a
 * page may go; IsFrameAddress and IsGameAddress apply IsAddressUnder-style matching to
 * PageAddressLists; ReadServerId reads an id word by key. Across the tables the same rules hold: a
 * key counts only at the start of a query parameter, the leftmost key wins even when its value is
 * bad, and text that is not a full address covers nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/PageAddress.h"

namespace Volux {
namespace {

// ReadGameSize returns true only when both w and h hold usable numbers. When it returns false the
// outputs are not checked, so the width and height columns of those rows are not asserted. For
// example, "w=1024&width=1200" fails because "width=" is not the h key.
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
        // -1 in both, so a found result has to write width and height alike.
        int width = -1;
        int height = -1;
        // The row index goes into the failure message, since the table rows carry no names.
        EXPECT_EQ(ReadGameSize(c.address, width, height), c.found) << (&c - cases);
        if (c.found) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        }
    }
}

// Scheme and host match in any case, and a port matches only when it is equal or is the scheme's
// default. User parts, back slashes, look-alike hosts, subdomains, other schemes and a leading
// space all fail. A listed path covers only itself or what follows at a "/" boundary, in the same
// case, with no dot segments, plain or percent-encoded. A listed query prefix such as "play?id="
// must be matched as text right after the path.
TEST(PageAddressTest, ListedAddressesCoverOnlyTheirOwnSiteAndPath) {
    struct Case {
        const char16_t* listed;
        const char16_t* address;
        bool covered;
    } cases[] = {
        {u"http://game.example/lobby", u"http://game.example/lobby", true},
        {u"http://game.example/lobby", u"http://game.example/lobby/room?id=1#top", true},
        {u"http://game.example/lobby", u"http://game.example/lobby?w=800&h=600", true},
        {u"http://game.example/lobby/", u"http://game.example/lobby/room", true},
        {u"http://game.example", u"http://game.example/any/page", true},
        {u"http://game.example", u"HTTP://GAME.EXAMPLE/", true},            // scheme and host in any case
        {u"http://game.example/", u"http://game.example:80/", true},         // the scheme's own port
        {u"https://game.example/", u"https://game.example:443/x", true},
        {u"http://game.example/play?id=", u"http://game.example/play?id=7&w=1", true},
        // Look-alike hosts, ports and schemes.
        {u"http://game.example", u"http://game.example.evil.net/", false},
        {u"http://game.example", u"http://game.examplex/", false},
        {u"http://game.example", u"http://evil.net/?q=http://game.example", false},
        {u"http://game.example", u"http://evil.net/http://game.example/", false},
        {u"http://game.example", u"http://game.example@evil.net/", false},
        {u"http://game.example", u"http://game.example:80@evil.net/", false},
        {u"http://game.example", u"http://evil.net#http://game.example/", false},
        {u"http://game.example", u"http://game.example:8080/", false},
        {u"http://game.example:8080", u"http://game.example/", false},
        {u"http://game.example", u"https://game.example/", false},
        {u"http://game.example", u"ftp://game.example/", false},
        {u"http://game.example", u"javascript://game.example/%0aalert(1)", false},
        {u"http://game.example", u"http://sub.game.example/", false},
        {u"http://game.example", u"http://evil.net\\@game.example/", false},  // a browser reads the back slash as "/"
        {u"http://game.example", u"http://game.example\\.evil.net/", false},
        {u"http://game.example", u" http://game.example/", false},
        // Paths at a "/" boundary, compared as written.
        {u"http://game.example/lobby", u"http://game.example/lobbyx", false},
        {u"http://game.example/lobby", u"http://game.example/lobby.evil", false},
        {u"http://game.example/lobby", u"http://game.example/Lobby", false},
        {u"http://game.example/lobby", u"http://game.example/", false},
        {u"http://game.example/lobby", u"http://game.example/lobby/../upload/x", false},
        {u"http://game.example/lobby", u"http://game.example/lobby/%2e%2E/upload/x", false},
        {u"http://game.example/lobby", u"http://game.example/lobby/./x", false},
        {u"http://game.example/play?id=", u"http://game.example/play/x?id=7", false},
        {u"http://game.example/play?id=", u"http://game.example/play?x=1&id=7", false},
        // Lists hold addresses: a bare text or an empty entry covers nothing.
        {u"game.example/play", u"http://game.example/play", false},
        {u"/play", u"http://game.example/play", false},
        {u"", u"http://game.example/", false},
        {u"http://game.example/", u"", false},
    };
    // The listed address comes first, then the page address; the row index labels any failure.
    for (const Case& c : cases)
        EXPECT_EQ(IsAddressUnder(c.listed, c.address), c.covered) << (&c - cases);
}

// IsWebPageAddress accepts only http or https addresses with "//" and a host, without spaces or
// line breaks, with the scheme in any case. IsPageDestination adds only the exact blank page, in
// any case and without a fragment. Other schemes, UNC paths, empty strings and null are false for
// both.
TEST(PageAddressTest, PagesGoOnlyToWebAddressesAndTheBlankPage) {
    struct Case {
        const char16_t* address;
        bool webPage;
        bool destination;
    } cases[] = {
        {u"http://game.example/", true, true},
        {u"HTTPS://game.example:8443/pay?x=1", true, true},
        {u"about:blank", false, true},
        {u"ABOUT:BLANK", false, true},
        {u"about:blank#x", false, false},
        {u"about:config", false, false},
        {u"javascript:alert(1)", false, false},
        {u"vbscript:msgbox(1)", false, false},
        {u"file:///c:/windows/system32/calc.exe", false, false},
        {u"res://ieframe.dll/", false, false},
        {u"mk:@MSITStore:c:/x.chm::/a.htm", false, false},
        {u"data:text/html,<script>", false, false},
        {u"ms-settings:", false, false},
        {u"\\\\server\\share\\page.htm", false, false},
        {u"http:game.example", false, false},
        {u"http://", false, false},
        {u"http://game.example/a b", false, false},
        {u"http://game.example/\n", false, false},
        {u"", false, false},
        {nullptr, false, false},
    };
    // Each row checks both functions, so the blank page shows where they differ.
    for (const Case& c : cases) {
        EXPECT_EQ(IsWebPageAddress(c.address), c.webPage) << (&c - cases);
        EXPECT_EQ(IsPageDestination(c.address), c.destination) << (&c - cases);
    }
}

// An entry that is not a full address, such as "play", covers nothing: it does not match another
// host's "/play", and a listed address inside another page's query does not count either.
TEST(PageAddressTest, GameAndFramePagesFollowTheListedAddresses) {
    PageAddressLists lists;
    lists.frameURLs.Append(WString(u"http://game.example/lobby"));
    lists.quietURLs.Append(WString(u"http://game.example/play"));
    lists.quietURLs.Append(WString(u"play"));  // no address: matches nothing
    EXPECT_TRUE(IsFrameAddress(lists, u"http://game.example/lobby/1"));
    EXPECT_FALSE(IsFrameAddress(lists, u"http://game.example/lobby2"));
    EXPECT_TRUE(IsGameAddress(lists, u"http://game.example/play?w=800&h=600"));
    EXPECT_FALSE(IsGameAddress(lists, u"http://ads.example/?next=http://game.example/play"));
    EXPECT_FALSE(IsGameAddress(lists, u"http://ads.example/play"));
}


// ReadServerId takes the key only at the start of a parameter, matches it as plain case-sensitive
// text and reads the value up to the first non-word character. It tries altIdKey only when idKey
// is absent. An empty value on the leftmost key yields an empty id even if a later key has a
// value. A word of exactly _MAX_ID_WORD characters is returned whole, and one longer yields an
// empty id rather than a cut one.
TEST(IdWordTest, KeysCountOnlyAtAParameterStart) {
    // The longest word still accepted and one character beyond it, used in two rows below.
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
        // A key is plain text, not a pattern.
        {u"http://g.example/play?sxd=1&s.d=5", u"s.d", u"", u"5"},
        {u"http://g.example/play?sid=1&s+d=6", u"s+d", u"", u"6"},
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
        // A null id in a row means the expected result is longWord, which a const char16_t* column
        // cannot hold as a literal.
        const std::u16string expected = c.id != nullptr ? c.id : longWord;
        // The address is narrowed for the failure message, so a failing row shows which address it
        // was.
        EXPECT_EQ(std::u16string(ReadServerId(c.address.c_str(), c.idKey, c.altIdKey).Text()), expected)
            << VoluxTest::Narrow(c.address);
    }
}

} // namespace
} // namespace Volux
