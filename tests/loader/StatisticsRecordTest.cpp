/*
 * Tests that StatisticsRequest turns a StatisticsFacts record into a query string appended to a
 * base address, and that MicroClientMarkerSet follows the "[MICRO-CLIENT]" environment value. The
 * request text is narrowed to ASCII so it can be compared with plain string literals. The second
 * and third tests change the process environment, and the third removes the marker at its end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Environment.h"
#include "loader/StatisticsRecord.h"

namespace Volux {
namespace {

// Narrow keeps each UTF-16 unit below 128 and turns any other unit into '?', so an unfiltered
// character such as é shows up as '?' in a failed comparison.
std::string Narrow(const WString& text) {
    std::string result;
    for (int i = 0; i < text.Length(); i++)
        result.push_back(text[i] < 128 ? char(text[i]) : '?');
    return result;
}

TEST(StatisticsRecord, RequestTextForAFixedClockAndMachine) {
    StatisticsFacts facts;
    facts.applicationName = u"My Game-2";
    facts.microClient = true;
    facts.time.year = 2015;
    facts.time.month = 3;
    facts.time.day = 1;
    facts.time.hour = 9;
    facts.time.minute = 5;
    facts.time.second = 7;
    facts.versionCode = 8;
    facts.languageCode = 2;
    facts.macAddress = u"00:11:22:AA:BB:CC";
    // The expected text shows how the fields map: space and '-' in the name become '_',
    // microClient gives p=m, the time is written as zero-padded yyyymmddhhmmss (2015-3-1 9:05:07
    // gives 20150301090507), versionCode 8 gives o=8, languageCode 2 gives y=2 and the address
    // follows d=.
    EXPECT_EQ(Narrow(StatisticsRequest(u"http://stats.example/", facts)),
              "http://stats.example/s?g=My_Game_2&p=m&v=10006&l=d&t=20150301090507&z=0&m=0&o=8&y=2"
              "&d=00:11:22:AA:BB:CC");
}

TEST(StatisticsRecord, NamesAreFilteredAndCut) {
    const struct {
        const char16_t* name;
        const char16_t* sent;
    } cases[] = {
        {u"", u""},
        {u"abcXYZ019", u"abcXYZ019"},
        {u"a.b/c d\u00e9", u"a_b_c_d_"},
        {u"0123456789012345678901234567890123456789012345678901234567890123456789",
         u"012345678901234567890123456789012345678901234567890123456789012"},
    };
    for (const auto& c : cases) {
        StatisticsFacts facts;
        facts.applicationName = c.name;
        // Clears the marker so that no case starts with it set.
        Environment::Remove(u"[MICRO-CLIENT]");
        const std::string request = Narrow(StatisticsRequest(u"", facts));
        // With an empty base address the text starts "s?g=", so cutting at "&p=" leaves only the
        // filtered name; the long case expects a cut to 63 characters.
        EXPECT_EQ(request.substr(0, request.find("&p=")), "s?g=" + Narrow(WString(c.sent)));
    }
}

TEST(StatisticsRecord, ClientKindFollowsTheMarker) {
    const struct {
        const char16_t* value;  // null = absent
        bool set;
    } cases[] = {{nullptr, false}, {u"00000001", true}, {u"00000000", false}, {u"a", true}, {u"0x", false},
                 {u"", false}};
    for (const auto& c : cases) {
        if (c.value == nullptr)
            Environment::Remove(u"[MICRO-CLIENT]");
        else
            Environment::Set(u"[MICRO-CLIENT]", c.value);
        // Going by the cases, "00000001" and "a" count as set, while "00000000", "0x", an empty
        // value and no variable at all do not.
        EXPECT_EQ(MicroClientMarkerSet(), c.set) << (c.value != nullptr ? "set" : "absent");
    }
    // Leaves the environment without the marker for any test that runs later.
    Environment::Remove(u"[MICRO-CLIENT]");
}

} // namespace
} // namespace Volux
