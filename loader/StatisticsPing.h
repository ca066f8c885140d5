// The start-up statistics record and the loader download's progress points. Requests are sent
// as HTTP GETs on a connection of their own whose transfers the loader tick advances one
// non-blocking step at a time; answers are never read and failures change nothing.
#pragma once

#include "loader/StatisticsRecord.h"

namespace Volux {

struct WebConnection;

// The facts of this process and machine now.
StatisticsFacts CurrentStatisticsFacts(const char16_t* applicationName);

class StatisticsClient {
public:
    StatisticsClient() = default;
    ~StatisticsClient();
    StatisticsClient(const StatisticsClient&) = delete;
    StatisticsClient& operator=(const StatisticsClient&) = delete;

    // Queues a GET; nothing happens for an empty address or when no connection can be made.
    void Send(const char16_t* address);
    // One non-blocking step of the queued transfers.
    void Pump();
    // Drops what is still queued and closes the connection.
    void Close();
    // True while transfers are queued or running.
    bool Busy() const { return busy; }

private:
    WebConnection* connection = nullptr;
    bool busy = false;
};

} // namespace Volux
