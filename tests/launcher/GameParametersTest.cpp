/*
 * Exercises the helpers behind the game-parameter wait. AddGameParameter turns one form value into
 * a name/value pair and picks out the report address and mirrors, and ParseFormFields reads
 * alternating name and value lines. ChooseLoader decides between the local loader file and the
 * remote library, and CheckParameterTimeout drives the wait's timer. Results are flattened into
 * strings so each table row states its expectation as one literal.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/GameParameters.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

std::string N(const WString& text) { return Narrow(text.Text()); }

// Each pair prints as name=value followed by a semicolon, so an empty array gives an empty string
// and empty names or values still show.
std::string Pairs(const Array<NamedText>& pairs) {
    std::string out;
    for (_dword i = 0; i < pairs.Count(); i++)
        out += N(pairs[i].name) + "=" + N(pairs[i].value) + ";";
    return out;
}

// Every mirror is followed by a bar, so an empty mirror between two others shows as a doubled bar.
std::string Mirrors(const GameInputs& inputs) {
    std::string out;
    for (_dword i = 0; i < inputs.mirrors.Count(); i++)
        out += N(inputs.mirrors[i]) + "|";
    return out;
}

TEST(GameParametersTest, AddingSplitsAtTheFirstEqualsSign) {
    struct Case {
        const char16_t* field;
        const char16_t* value;
        const char* pair;
        const char* report;
        const char* mirrors;
    } cases[] = {
        {u"param1", u"server=3", "server=3;", "", ""},
        {u"param1", u"a=b=c", "a=b=c;", "", ""},
        {u"param2", u"plain", "param2=plain;", "", ""},
        {u"param2", u"", "param2=;", "", ""},
        {u"", u"debug", "debug=;", "", ""},  // a startLoader text without "="
        {u"param3", u"tickurl=http://t.example/r?g=1", "tickurl=http://t.example/r?g=1;", "http://t.example/r?g=1", ""},
        {u"param3", u"TICKURL=x", "TICKURL=x;", "", ""},  // compared exactly
        {u"param4", u"cdnip=10.0.0.1|10.0.0.2:8080||h.example", "cdnip=10.0.0.1|10.0.0.2:8080||h.example;", "",
         "10.0.0.1|10.0.0.2:8080||h.example|"},
        {u"param4", u"cdnip=one", "cdnip=one;", "", "one|"},
    };
    // A value holding an equals sign splits at the first one into name and value. One without
    // takes the field name as its name, or becomes the name itself with an empty value when the
    // field name is empty. Only the exact lowercase tickurl sets the report address, and cdnip
    // splits its value at bars, keeping empty entries.
    for (const Case& c : cases) {
        GameInputs inputs;
        AddGameParameter(inputs, c.field, c.value);
        EXPECT_EQ(Pairs(inputs.parameters), c.pair) << N(c.value);
        EXPECT_EQ(N(inputs.reportAddress), c.report) << N(c.value);
        EXPECT_EQ(Mirrors(inputs), c.mirrors) << N(c.value);
    }
}

// A pair needs a name line and a value line, each ended by a newline. A trailing name alone or an
// unterminated value is dropped, and parsing stops at _MAX_FORM_PAIRS pairs.
TEST(GameParametersTest, FormFieldsComeInNameValueLines) {
    EXPECT_EQ(Pairs(ParseFormFields(u"libmd5\nabc\nliburl\nhttp://x/l.lod\n")), "libmd5=abc;liburl=http://x/l.lod;");
    EXPECT_EQ(Pairs(ParseFormFields(u"a\n\n\nb\n")), "a=;=b;");
    EXPECT_EQ(Pairs(ParseFormFields(u"a\n1\nlonely\n")), "a=1;") << "a name without its value line";
    EXPECT_EQ(Pairs(ParseFormFields(u"a\n1")), "") << "a value line without its end";
    EXPECT_EQ(Pairs(ParseFormFields(u"")), "");
    std::u16string many;
    for (_dword i = 0; i < _MAX_FORM_PAIRS + 10; i++)
        many += u"n\nv\n";
    EXPECT_EQ(ParseFormFields(many.c_str()).Count(), _MAX_FORM_PAIRS);
}

TEST(GameParametersTest, LoaderChoiceFromTheFormFields) {
    struct Case {
        const char* name;
        const char16_t* fields;
        bool fileExists;
        bool chosen;
        const char* address;
        const char* digest;
        int megabytes;
        const char* parameters;
    } cases[] = {
        {"one pair is not enough", u"liburl\nhttp://x/l.lod\n", false, false, "", "", 0, ""},
        {"digest missing", u"liburl\nhttp://x/l.lod\nsize\n5\n", false, false, "", "", 0, ""},
        {"address empty", u"libmd5\nabc\nliburl\n\n", false, false, "", "", 0, ""},
        {"remote library", u"libmd5\nabc\nliburl\nhttp://x/l.lod\n", false, true, "http://x/l.lod", "abc", 900, ""},
        {"local file wins", u"libmd5\nabc\nliburl\nhttp://x/l.lod\n", true, true, "local:\\C:\\g\\volux3d.lod", "", 900,
         ""},
        {"size given", u"libmd5\nabc\nliburl\nhttp://x/l.lod\nsize\n120\n", false, true, "http://x/l.lod", "abc", 120,
         ""},
        {"size 0 or no number", u"libmd5\nabc\nliburl\nhttp://x/l.lod\nsize\n0\nsize2\n-4\n", false, true,
         "http://x/l.lod", "abc", 900, ""},
        {"param fields in order", u"param1\nserver=3\nlibmd5\nabc\nother\nskip\nliburl\nu\nparamX\nplain\n", false,
         true, "u", "abc", 900, "server=3;paramX=plain;"},
    };
    for (const Case& c : cases) {
        LoaderChoice choice;
        // 900 is the size in megabytes used when no positive size field is given. A present local
        // file wins over the remote address and leaves the digest empty, and only the param fields
        // reach the inputs, in their order.
        EXPECT_EQ(ChooseLoader(ParseFormFields(c.fields), u"C:\\g\\volux3d.lod", c.fileExists, 900, choice), c.chosen)
            << c.name;
        if (!c.chosen)
            continue;
        EXPECT_EQ(choice.local, c.fileExists) << c.name;
        EXPECT_EQ(N(choice.address), c.address) << c.name;
        EXPECT_EQ(N(choice.digest), c.digest) << c.name;
        EXPECT_EQ(choice.neededMegabytes, c.megabytes) << c.name;
        EXPECT_EQ(Pairs(choice.inputs.parameters), c.parameters) << c.name;
    }
}

// A start of 0 means the timer is stopped, so tick 0 is stored as 1. From start 1 the tick 3001 is
// 3000 later, not past the 3000 timeout, and 3002 reloads and stops the timer; with the last
// argument true the run-out gives up instead. 0xFFFFFF00 plus 3001 wraps to a small tick, yet the
// unsigned difference is still 3001.
TEST(GameParametersTest, TimeoutReloadsOrGivesUpAndStartsAgain) {
    _dword start = 0;
    EXPECT_EQ(CheckParameterTimeout(start, 0, 3000, false), _TIMEOUT_NOT_YET);
    EXPECT_EQ(start, 1u) << "tick 0 still starts the timer";
    EXPECT_EQ(CheckParameterTimeout(start, 3001, 3000, false), _TIMEOUT_NOT_YET);
    EXPECT_EQ(CheckParameterTimeout(start, 3002, 3000, false), _TIMEOUT_RELOAD);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(CheckParameterTimeout(start, 0xFFFFFF00u, 3000, true), _TIMEOUT_NOT_YET);
    EXPECT_EQ(CheckParameterTimeout(start, 0xFFFFFF00u + 3001, 3000, true), _TIMEOUT_GIVE_UP) << "across the wrap";
}

} // namespace
} // namespace Volux
