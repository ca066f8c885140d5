// The start-up statistics record: the facts it reports and the request text built from them.
// Pure text work, so it is checked for a fixed clock and machine.
#pragma once

#include "Common/Base.h"
#include "Common/LocalTime.h"
#include "Common/WString.h"

namespace Volux {

// Everything the record says, gathered apart from building it so the text can be checked for a
// fixed clock and machine.
struct StatisticsFacts {
    WString applicationName;  // as used for the install folder; filtered when built
    bool microClient = false;  // the "[MICRO-CLIENT]" marker is set and not 0
    LocalTime time = {};
    int versionCode = 0;
    int languageCode = 0;
    WString macAddress;
};

// endpoint + "s?g=...&p=...&v=10006&l=d&t=YYYYMMDDhhmmss&z=0&m=0&o=...&y=...&d=...".
WString StatisticsRequest(const char16_t* endpoint, const StatisticsFacts& facts);

// "m" for the marker's hexadecimal text when it is not 0, else "p".
bool MicroClientMarkerSet();

} // namespace Volux
