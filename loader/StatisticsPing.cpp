/*
 * Gathers the facts for the start-up statistics record and sends GETs whose answers are discarded,
 * on a connection the client creates on first use. Send queues a fetch and sets busy when Fetch
 * succeeds. Pump advances the connection one step and clears busy once PumpConnection returns
 * true. Close, also run by the destructor, destroys the connection and resets busy.
 */
#include "loader/StatisticsPing.h"

#include "Platform/SystemInfo.h"
#include "Storage/WebTransfer.h"

namespace Volux {

StatisticsFacts CurrentStatisticsFacts(const char16_t* applicationName) {
    StatisticsFacts facts;
    // A null name becomes empty text, so the record still builds.
    facts.applicationName = applicationName != nullptr ? applicationName : u"";
    facts.microClient = MicroClientMarkerSet();
    facts.time = CurrentLocalTime();
    facts.versionCode = SystemInfo::VersionCode();
    facts.languageCode = SystemInfo::LanguageCode();
    facts.macAddress = SystemInfo::MacAddress();
    return facts;
}

StatisticsClient::~StatisticsClient() { Close(); }

void StatisticsClient::Close() {
    if (connection != nullptr)
        DestroyConnection(connection);
    // Nulling the pointer keeps a later Close or the destructor from destroying the connection
    // twice.
    connection = nullptr;
    busy = false;
}

void StatisticsClient::Send(const char16_t* address) {
    if (address == nullptr || address[0] == 0)
        return;
    if (connection == nullptr) {
        connection = CreateConnection(true);
        // On failure the pointer stays null, so the next Send tries to create the connection
        // again.
        if (connection == nullptr)
            return;
    }
    WebRequest request;
    request.address = address;
    request.output = WebRequest::_DISCARD;
    request.connection = connection;
    if (Fetch(request))
        busy = true;
}

void StatisticsClient::Pump() {
    if (connection != nullptr && busy)
        busy = !PumpConnection(connection);
}

} // namespace Volux
