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

} // namespace

void SendReport(const char16_t* address) {
    if (!IsWebAddress(address)) {
        PrintLine(u"[MC] Report to %ls refused: no web address", NonNull(address));
        return;
    }
    PrintLine(u"[MC] Report to %ls", address);
    Reports().Send(address);
}

void PumpReports() { Reports().Pump(); }

void CloseReports() { Reports().Close(); }

bool ReportsBusy() { return Reports().Busy(); }

} // namespace Volux
