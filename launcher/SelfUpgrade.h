// The launcher replacing itself with a newer build in three generations chained by command
// lines, and the two companion programs it fetches (the hall program and the plug-in setup).
//
// Generation 1 (the player's program) downloads the newest build beside the profile and starts
// it with "/copy <own path>"; generation 2 (the download) puts its bytes over that path, keeping
// the previous build as "<path>.old", and starts it with "/delete <download>"; generation 3
// (the new build at the player's path) deletes the download and the previous build. No
// downloaded program starts unless it is signed by one of the deployment's publishers and is
// not older than the build that starts it.
#pragma once

#include "Common/WString.h"
#include "launcher/LauncherState.h"

namespace Volux {

// Milliseconds the copy and delete steps keep trying.
constexpr _dword _FILE_STEP_MS = 3000;
// How long generation 2 watches the new build: one that has ended by then is rolled back.
constexpr _dword _NEW_BUILD_WATCH_MS = 2000;
// The largest program or setup download accepted.
constexpr _dword _PROGRAM_DOWNLOAD_MAX = 256u << 20;

// Starts a command line; with process, the caller gets the process handle and closes it. The
// system's process start by default; tests record what would have started instead.
using ProgramStarter = bool (*)(const WString& commandLine, HANDLE* process);
void SetProgramStarter(ProgramStarter starter);  // null = the system's

// The command lines of generations 2 and 3, every path quoted; passArgs and its space only
// when it is not empty.
WString CopyCommandLine(const char16_t* newBuild, const char16_t* passArgs, const char16_t* oldProgram);
WString DeleteCommandLine(const char16_t* oldProgram, const char16_t* passArgs, const char16_t* newBuild);

// The hall program's command line: its quoted path, then the hall's name as one quoted
// argument (the name comes from a page, so nothing in it may become a switch).
WString HallCommandLine(const char16_t* hall, const char16_t* hallName);

// The file version of a program's version resource (major, minor, build, revision packed high
// to low); 0 when it has none.
_qword ProgramVersion(const char16_t* path);

// Starts a downloaded program by the command line when it is signed by a publisher and, with
// olderThan non-zero, of a version not below it; it is checked and started while held, so what
// was checked is what runs. A refused program is deleted with one "[MC]" line saying why.
bool StartDownloadedProgram(const WString& path, const WString& commandLine, _qword olderThan);

// Start-up's step by fileOperation: the upgrade check, the copy step or the delete step.
void RunFileOperation(LauncherState& state);
void RunUpgradeCheck(LauncherState& state);
void RunCopyStep(LauncherState& state);
void RunDeleteStep(LauncherState& state);

// The hall program: downloaded from hallURL at start-up, saved and started by the frame hook.
void StartHallDownload(LauncherState& state);
void PollHallDownload(LauncherState& state);
void EndHallDownload();
// The plug-in setup program: downloaded in the game turn, started by the plug-in setup command.
void StartPluginDownload(LauncherState& state);
void PollPluginDownload(LauncherState& state);
void EndPluginDownload(LauncherState& state);
// The plug-in setup command: the setup program with "-s" once it passes the check, else this
// program with "/regserver". True when a program was started.
bool StartPluginSetup(LauncherState& state);

} // namespace Volux
