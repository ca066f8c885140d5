#include <gtest/gtest.h>

#include <string>

#include "Common/Memory.h"
#include "Common/StringEncoding.h"
#include "Support/LogCapture.h"

using namespace Volux;

namespace {
const std::u16string _GRINNING = std::u16string(1, char16_t(0xD83D)) + char16_t(0xDE00);  // U+1F600
} // namespace

TEST(WideToUtf8, EncodesUnitsAndSurrogatePairs) {
    struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"abc", "abc"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u4E2D", "\xE4\xB8\xAD"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"a" + _GRINNING + u"z", "a\xF0\x9F\x98\x80z"},
        // A surrogate without its partner (or the two in the wrong order) goes alone, so such
        // text still comes back as it was.
        {std::u16string(1, char16_t(0xD83D)) + u"x", "\xED\xA0\xBDx"},
        {std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), "\xED\xB8\x80\xED\xA0\xBD"},
    };
    for (auto& c : cases) {
        int length = -1;
        char* out = WideToUtf8(nullptr, 0, c.in.c_str(), -1, &length);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(length, int(c.out.size()));
        MemFree(out);
    }
}

TEST(WideToUtf8, StopsBeforeAUnitThatDoesNotFit) {
    char buffer[8] = "#######";
    bool truncated = false;
    int length = 0;
    WideToUtf8(buffer, 4, u"abcd", -1, &length, &truncated);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(truncated);
    EXPECT_EQ(length, 3);
    // A 3-byte unit that would reach the terminator's place is left out whole.
    WideToUtf8(buffer, 4, u"a\u4E2D", -1, &length, &truncated);
    EXPECT_STREQ(buffer, "a");
    EXPECT_TRUE(truncated);
    WideToUtf8(buffer, 8, u"abcdef", 2, &length, &truncated);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_FALSE(truncated);
    // A pair is never cut into a lone half.
    WideToUtf8(buffer, 5, (u"a" + _GRINNING).c_str(), -1, &length, &truncated);
    EXPECT_STREQ(buffer, "a");
    EXPECT_TRUE(truncated);
}

TEST(Utf8ToWide, DecodesAndSkipsWhatItCannot) {
    struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE4\xB8\xAD!", u"\u4E2D!"},
        // Beyond the basic plane: a surrogate pair, from the 4-byte form and from the
        // surrogates encoded one by one that older text may hold.
        {"a\xF0\x9F\x98\x80z", u"a" + _GRINNING + u"z"},
        {"\xED\xA0\xBD\xED\xB8\x80", _GRINNING},
        // 4-byte forms that name no such character (over-long, past U+10FFFF) give nothing; a
        // lead without its continuation bytes is a stray byte and eats nothing after it.
        {"\xF0\x80\x80\x80z", u"z"},
        {"\xF4\x90\x80\x80z", u"z"},
        {"\xF0" "abc", u"abc"},
        {"ab\xF0\x9F\x98", u"ab"},
        {"\x80x\xBF", u"x"},
        {"ab\xE4\xB8", u"ab"},  // runs past the end: dropped
    };
    for (auto& c : cases) {
        int length = -1;
        char16_t* out = Utf8ToWide(nullptr, 0, c.in.c_str(), -1, &length);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::u16string(out), c.out) << c.in;
        EXPECT_EQ(length, int(c.out.size()));
        MemFree(out);
    }
}

TEST(Utf8ToWide, CountAndCapacityBound) {
    char16_t buffer[4] = {u'#', u'#', u'#', u'#'};
    bool truncated = false;
    int length = 0;
    Utf8ToWide(buffer, 3, "\xC3\xA9xyz", -1, &length, &truncated);
    EXPECT_EQ(std::u16string(buffer), u"\u00E9x");
    EXPECT_TRUE(truncated);
    EXPECT_EQ(buffer[3], u'#');
    // The source count cuts a sequence in half: the half is dropped.
    Utf8ToWide(buffer, 4, "a\xC3\xA9", 2, &length, &truncated);
    EXPECT_EQ(std::u16string(buffer), u"a");
    EXPECT_FALSE(truncated);
    // Room for one unit only: the pair is left out whole, not cut into a lone half.
    Utf8ToWide(buffer, 3, "ab\xF0\x9F\x98\x80", -1, &length, &truncated);
    EXPECT_EQ(std::u16string(buffer), u"ab");
    EXPECT_EQ(length, 2);
    EXPECT_TRUE(truncated);
    Utf8ToWide(buffer, 4, "a\xF0\x9F\x98\x80", -1, &length, &truncated);
    EXPECT_EQ(std::u16string(buffer), u"a" + _GRINNING);
    EXPECT_FALSE(truncated);
    // The same pair as two 3-byte halves, even with stray bytes between them: left out whole
    // too; a lone first half is kept.
    struct {
        const char* in;
        std::u16string out;
    } halves[] = {
        {"ab\xED\xA0\xBD\xED\xB8\x80", u"ab"},
        {"ab\xED\xA0\xBD\x80\xBF\xED\xB8\x80", u"ab"},
        {"ab\xED\xA0\xBDz", u"ab\xD83D"},
    };
    for (auto& c : halves) {
        Utf8ToWide(buffer, 4, c.in, -1, &length, &truncated);
        EXPECT_EQ(std::u16string(buffer), c.out) << c.in;
        EXPECT_EQ(length, int(c.out.size()));
        EXPECT_TRUE(truncated);
    }
}

TEST(Encoding, NullSourceIsReportedAndYieldsEmptyText) {
    VoluxTest::LogCapture log;
    char16_t wide[4] = {u'#', 0};
    Utf8ToWide(wide, 4, nullptr);
    EXPECT_EQ(wide[0], 0);
    EXPECT_NE(log.error.find(u"Assertion Failed : str != _null"), std::u16string::npos);
    char narrow[4] = "##";
    WideToAnsi(narrow, 4, nullptr);
    EXPECT_EQ(narrow[0], 0);
}

TEST(AnsiConversion, AsciiRoundTripsAndCutsAtCapacity) {
    char16_t* wide = AnsiToWide(nullptr, 0, "Hello, world");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"Hello, world");
    char* back = WideToAnsi(nullptr, 0, wide);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back, "Hello, world");
    MemFree(wide);
    MemFree(back);

    char16_t small[6];
    int length = 0;
    AnsiToWide(small, 6, "abcdefgh", -1, &length);
    EXPECT_EQ(std::u16string(small), u"abcde");
    EXPECT_EQ(length, 5);
    char narrow[4];
    WideToAnsi(narrow, 4, u"abcdef", -1, &length);
    EXPECT_STREQ(narrow, "abc");
}

namespace {

// Room for the terminator only: nothing is converted and nothing is written past it.
TEST(AnsiConversion, CapacityOneHoldsOnlyTheTerminator) {
    char16_t wide[3] = {u'x', u'y', u'z'};
    int length = -1;
    AnsiToWide(wide, 1, "abc", -1, &length);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(wide[1], u'y');
    EXPECT_EQ(length, 0);
    char narrow[3] = {'x', 'y', 'z'};
    WideToAnsi(narrow, 1, u"abc", -1, &length);
    EXPECT_EQ(narrow[0], 0);
    EXPECT_EQ(narrow[1], 'y');
    EXPECT_EQ(length, 0);
}

} // namespace
