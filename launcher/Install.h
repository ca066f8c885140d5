// Installing and removing the launcher for the current user: the program copy in the install
// folder, the uninstall entry, the auto-start value, the URL protocol, the Start-menu, desktop
// and Quick Launch shortcuts with the taskbar pin, and their removal; the browser plug-in
// checks behind frame slot 4 and the cache cleaning the player confirms.
#pragma once

#include "Common/WString.h"
#include "launcher/LauncherState.h"

namespace Volux {

// Where the step works: the running program, the install folder and the shell folders. Start-up
// takes them from the system; tests give their own program path.
struct InstallPlace {
    WString runningPath;
    WString installFolder;  // the current folder after start-up
    WString profile;
    WString startMenu;
    WString desktop;
    WString appData;
    WString localAppData;
    WString temporary;
};
InstallPlace SystemInstallPlace(const char16_t* runningPath);

// Starts a command line; the launcher's is Process::Start.
using ProcessStarter = bool (*)(const char16_t* commandLine, const char16_t* workingDirectory);

// The install and uninstall step of start-up. From elsewhere the program copies itself into
// the install folder, or with an uninstall request removes everything the install made; from
// the install folder an uninstall request starts a temporary copy that does the removal. Both
// uninstall cases set quitState to 2. Otherwise the switched-on registrations are made.
void RunInstallStep(LauncherState& state, const InstallPlace& place, ProcessStarter start);

// The Quick Launch shortcut and, on Windows 7 to 8.1, the request to pin it to the taskbar
// (flag 0x2 of shortcutFlags); run at both exits of start-up.
void RunTaskbarStep(const LauncherState& state, const InstallPlace& place);

// The registered command of the URL protocol for the installed program.
WString ProtocolCommand(const char16_t* installedProgram);

// Both browser plug-ins installed (the program's reference copies, the copies under the local
// application-data folder, the registry).
bool BrowserPluginsInstalled();

// Deletes the cache files of the install folder (plain resolution).
void CleanGameCache(const LauncherState& state);

} // namespace Volux
