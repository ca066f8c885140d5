// The reporting requests of the scripts (reportChannel): GETs on one connection of their own,
// made on first use and kept, whose transfers the frame windows' message hook advances one
// non-blocking step per message. Answers are never read. UI thread only.
#pragma once

namespace Volux {

// Queues a GET of the address; only web addresses are sent, and at most 64 wait at a time;
// anything else is refused with one line.
void SendReport(const char16_t* address);
// One non-blocking step of the queued reports.
void PumpReports();
// Drops what is still queued and closes the connection (shutdown).
void CloseReports();
// True while reports are queued or running.
bool ReportsBusy();

} // namespace Volux
