/*
 * Builds the statistics request text from gathered facts, and reads the micro-client marker from
 * the environment. StatisticsRequest formats a query and appends it to the endpoint. Inside that
 * query the application name is filtered, the time is written as fourteen digits, z and m are
 * always 0, and l is always d.
 */
#include "loader/StatisticsRecord.h"

#include "Common/StringFormatter.h"
#include "Platform/Environment.h"

namespace Volux {

namespace {

constexpr int _MAX_NAME_CHARS = 63;
const char16_t* const _CLIENT_VERSION = u"10006";

// Letters and digits pass; anything else becomes "_", and the name is cut to 63 characters.
WString FilteredName(const WString& name) {
    WString result;
    // The loop stops at whichever comes first, the name's end or 63 characters: "My Game!" becomes
    // "My_Game_".
    for (int i = 0; i < name.Length() && i < _MAX_NAME_CHARS; i++) {
        const char16_t ch = name[i];
        const bool plain = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z');
        result.AppendChar(plain ? ch : u'_');
    }
    return result;
}

} // namespace

bool MicroClientMarkerSet() {
    WString value;
    if (!Environment::Get(u"[MICRO-CLIENT]", value))
        return false;
    // Hexadecimal text: any non-zero digit before the first other character counts.
    for (int i = 0; i < value.Length(); i++) {
        const char16_t ch = value[i];
        const bool digit = (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
        if (!digit)
            break;
        // For example, "00a" returns true at 'a', "0x1" stops at 'x' and returns false, and an
        // empty value returns false.
        if (ch != u'0')
            return true;
    }
    return false;
}

WString StatisticsRequest(const char16_t* endpoint, const StatisticsFacts& facts) {
    const LocalTime& t = facts.time;
    // %02d pads each time part to two digits, so month 3 prints as "03" and second 7 as "07".
    WString query = Format(u"s?g=%ls&p=%c&v=%ls&l=%c&t=%d%02d%02d%02d%02d%02d&z=%d&m=%d&o=%d&y=%d&d=%ls",
                           FilteredName(facts.applicationName).Text(), facts.microClient ? u'm' : u'p',
                           _CLIENT_VERSION, u'd', int(t.year), int(t.month), int(t.day), int(t.hour), int(t.minute),
                           int(t.second), 0, 0, facts.versionCode, facts.languageCode, facts.macAddress.Text());
    // A null endpoint leaves the query text alone.
    WString address = endpoint != nullptr ? endpoint : u"";
    address += query.Text();
    return address;
}

} // namespace Volux
