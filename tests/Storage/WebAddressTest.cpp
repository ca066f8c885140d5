// Taking web addresses apart and giving them another host, on libcurl's parser.
#include <gtest/gtest.h>

#include "Storage/WebAddress.h"
#include "Support/LogCapture.h"

using namespace Volux;
using namespace VoluxTest;

// Scheme and host come back lowercased, IPv6 hosts lose their brackets, and port is 0 when none is
// given. User info, query and fragment are accepted but not returned, and ports above 65535 are
// refused.
TEST(WebAddress, ReadsSchemeHostAndPortOfAbsoluteAddressesOnly) {
    struct Case {
        const char16_t* text;
        bool ok;
        const char* scheme;
        const char* host;
        int port;
    } cases[] = {
        {u"http://game.example/a", true, "http", "game.example", 0},
        {u"HTTPS://CDN.Game.Example:8443/Path?Q=1#F", true, "https", "cdn.game.example", 8443},
        {u"http://user:pw@10.1.2.3:80/", true, "http", "10.1.2.3", 80},
        {u"http://user@host.example", true, "http", "host.example", 0},
        {u"http://host.example?x=1", true, "http", "host.example", 0},
        {u"http://host.example#top", true, "http", "host.example", 0},
        {u"http://[::1]:8080/x", true, "http", "::1", 8080},
        {u"http://[FE80::A]/", true, "http", "fe80::a", 0},
        {u"ftp://files.example/x", true, "ftp", "files.example", 0},
        {u"http://host.example:65535/", true, "http", "host.example", 65535},
        // No scheme, no host, or not an address at all.
        {u"game.example/a", false, "", "", 0},
        {u"//game.example/a", false, "", "", 0},
        {u"http://", false, "", "", 0},
        // What the transfer would connect to: curl reads a missing host's slash as the start of one.
        {u"http:///path", true, "http", "path", 0},
        {u"no address", false, "", "", 0},
        {u"", false, "", "", 0},
        {nullptr, false, "", "", 0},
        {u"http://host.example:65536/", false, "", "", 0},
        {u"http://host.example:80x/", false, "", "", 0},
        {u"http://a b.example/", false, "", "", 0},
        {u"http://[::1/", false, "", "", 0},
    };
    for (const Case& c : cases) {
        const std::string text = c.text != nullptr ? Narrow(c.text) : "(null)";
        WebAddress parts;
        // Starting at -1 shows the parser writes the port even when it fails, leaving 0 together
        // with an empty scheme and host.
        parts.port = -1;
        EXPECT_EQ(ParseWebAddress(c.text, parts), c.ok) << text;
        EXPECT_EQ(Narrow(parts.scheme.Text()), c.scheme) << text;
        EXPECT_EQ(Narrow(parts.host.Text()), c.host) << text;
        EXPECT_EQ(parts.port, c.port) << text;
    }
}

// The mirror's host replaces the address's host. The mirror's port replaces the old port only when
// it has one; otherwise the old port is kept. Scheme, user info, path, query and an IPv6 zone such
// as %25eth1 pass through unchanged.
TEST(WebAddress, AMirrorTakesThePlaceOfTheHostAndKeepsTheRest) {
    struct Case {
        const char16_t* address;
        const char16_t* mirror;
        const char* expected;  // empty: refused
    } cases[] = {
        {u"http://cdn.example/lib/volux3d.lod", u"127.0.0.2", "http://127.0.0.2/lib/volux3d.lod"},
        {u"http://cdn.example:8080/lib/volux3d.lod", u"127.0.0.2", "http://127.0.0.2:8080/lib/volux3d.lod"},
        {u"http://cdn.example:8080/lib/volux3d.lod", u"127.0.0.2:9000", "http://127.0.0.2:9000/lib/volux3d.lod"},
        {u"https://user:pw@cdn.example/x?a=1&b=2", u"mirror.example", "https://user:pw@mirror.example/x?a=1&b=2"},
        {u"http://[::1]:81/x", u"127.0.0.3", "http://127.0.0.3:81/x"},
        {u"http://cdn.example/x", u"[::1]:82", "http://[::1]:82/x"},
        {u"http://cdn.example/x", u"", ""},
        {u"http://cdn.example/x", u"bad host", ""},
        {u"http://cdn.example/x", u"m.example:port", ""},
        {u"cdn.example/x", u"127.0.0.2", ""},
        // A mirror is a host and a port only: any other part would be dropped unseen, and a
        // scheme would be read as the host.
        {u"http://cdn.example/x", u"https://m.example", ""},
        {u"http://cdn.example/x", u"m.example/lib", ""},
        {u"http://cdn.example/x", u"user@m.example", ""},
        {u"http://cdn.example/x", u"m.example?a=1", ""},
        {u"http://cdn.example/x", u"m.example#top", ""},
        {u"http://[fe80::1%25eth0]:81/x", u"[fe80::2%25eth1]", "http://[fe80::2%25eth1]:81/x"},
        {u"http://[fe80::1%25eth0]:81/x", u"m.example", "http://m.example:81/x"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        // Pre-filled so each refused case shows the result is cleared to empty rather than left as
        // it was.
        WString result(u"left over");
        EXPECT_EQ(WithOtherHost(c.address, c.mirror, result), c.expected[0] != 0) << Narrow(c.address) << " | " << Narrow(c.mirror);
        EXPECT_EQ(Narrow(result.Text()), c.expected) << Narrow(c.address) << " | " << Narrow(c.mirror);
    }
    // A refused mirror and an unreadable address each write their own trace line naming the
    // inputs.
    EXPECT_NE(log.trace.find(u"[WS] Mirror bad host cannot take the place of the host of http://cdn.example/x"),
              std::u16string::npos)
        << Narrow(log.trace);
    EXPECT_NE(log.trace.find(u"[WS] Address cdn.example/x cannot be read"), std::u16string::npos) << Narrow(log.trace);
}
