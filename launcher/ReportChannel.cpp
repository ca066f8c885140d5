#include "launcher/ReportChannel.h"

#include "Common/Log.h"
#include "launcher/CommandTrust.h"
#include "loader/StatisticsPing.h"

namespace Volux {

namespace {

// The statistics ping's client does what the group needs: one kept connection with the
// transfer layer's agent, headers and connect time-out, answers dropped.
StatisticsClient& Reports() {
    static StatisticsClient sReports;
    return sReports;
}

// A script that reports in a loop while the server stalls (each report then waits for the
// transfer layer's low-speed time-out) would queue without end; past this many waiting
// reports the rest are dropped until the queue has run dry.
constexpr int _MAX_WAITING_REPORTS = 64;

// Reports sent since the queue last ran dry.
int sWaiting = 0;

} // namespace

void SendReport(const char16_t* address) {
    if (!IsWebAddress(address)) {
        PrintLine(u"[MC] Report to %ls refused: no web address", NonNull(address));
        return;
    }
    if (!Reports().Busy())
        sWaiting = 0;
    if (sWaiting >= _MAX_WAITING_REPORTS) {
        PrintLine(u"[MC] Report to %ls dropped: %d reports queued and not done", address, sWaiting);
        return;
    }
    PrintLine(u"[MC] Report to %ls", address);
    Reports().Send(address);
    sWaiting++;
}

void PumpReports() { Reports().Pump(); }

void CloseReports() {
    Reports().Close();
    sWaiting = 0;
}

bool ReportsBusy() { return Reports().Busy(); }

} // namespace Volux
