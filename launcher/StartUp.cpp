/*
 * Runs the launcher's start-up and shut-down around the main loop. StartUp splits the command
 * line, reads the local config and opens the logs, sets up the script host and the game frame, and
 * runs the start-up scripts that fill the state; it then shows the progress frame, sets the
 * install folder, runs the install step and the file operation, copies from a virtualised store
 * and opens the requested pages. abortRequested makes it return false, while a set quitState ends
 * it early with true. ShutDown releases pages before windows and the game frame after the other
 * frames, and RunLauncher runs the main loop only after a successful start-up but always shuts
 * down.
 */
#include "launcher/StartUp.h"

#include <windows.h>

#include "Common/Compression.h"
#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Common/Variable.h"
#include "Platform/Debugger.h"
#include "Platform/Process.h"
#include "Platform/Shell.h"
#include "Platform/File.h"
#include "Script/LuaScriptManager.h"
#include "launcher/ArchiveSweep.h"
#include "launcher/BossKeyConfig.h"
#include "launcher/CopyWorker.h"
#include "launcher/Frames.h"
#include "launcher/GameTurn.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/PageTurns.h"
#include "launcher/ReportChannel.h"
#include "launcher/PostedMessageFilter.h"
#include "launcher/CommandLine.h"
#include "launcher/Install.h"
#include "launcher/InstallFolder.h"
#include "launcher/LauncherScript.h"
#include "launcher/MainLoop.h"
#include "launcher/SelfUpgrade.h"
#include "Platform/WideText_win32.h"
#include "ui/GdiplusSession.h"
#include "ui/ProcessClock.h"
#include "ui/ResourceImage.h"

namespace Volux {

namespace {

// One trace line per start-up step with the milliseconds since the process was created, so a
// slow start shows where its time went.
void MarkStartUp(const char16_t* step) {
    // The decode totals are running sums since the process began, not per step.
    const ImageDecodeTotals decoded = DecodeTotals();
    PrintLine(u"[MC] Start-up: %ls at %u ms, %u images decoded in %u ms", step, ProcessAgeMs(), decoded.images,
              decoded.milliseconds);
}

WString ProfileFolder() { return FileSystem::SpecialFolderPath(FileSystem::_PROFILE); }

// What the first paint did not need, done while start-up waits anyway (for the copy, and with
// the full progress bar): the game frame of the frame mode decodes its art and composes its
// look, so that its turn only has to show it.
void PrepareGameFrame(LauncherState& state) {
    if (state.mcType == _MODE_FRAME_PAGES && state.frames[_FRAME_GAME] != nullptr)
        state.frames[_FRAME_GAME]->PrepareToShow();
}

// Handed to RunMessageLoop as the user data of CopyNotFinished.
struct CopyWait {
    CopyWorker* worker;
    LauncherState* state;
};

// Returns true while the worker is still copying; each call also gives PrepareGameFrame a turn, so
// the wait is not idle.
bool CopyNotFinished(_dword, void* user) {
    CopyWait* wait = static_cast<CopyWait*>(user);
    PrepareGameFrame(*wait->state);
    return !wait->worker->IsFinished();
}

// The copy from a browser's virtualised store, with the progress frame on screen.
void RunCopyWorker(LauncherState& state, FrameWindow& progress) {
    // resName and fileName come from the scripts, and the install folder is the current directory
    // that SetUpInstallFolder chose, so this runs only after both.
    CopyJob job;
    job.programPath = FileSystem::ProgramPath();
    job.programFolder = state.moduleFolder;
    job.installFolder = FileSystem::CurrentDirectory();
    job.profileFolder = ProfileFolder();
    job.resName = state.resName;
    job.fileName = state.fileName;
    // worker and wait live on this stack frame, which the message loop must leave before they go
    // out of scope.
    CopyWorker worker;
    worker.Start(job);
    CopyWait wait{&worker, &state};
    RunMessageLoop(progress.window, &CopyNotFinished, &wait, true);
}

// One trace line per record the scripts filled, so a run shows what they asked for.
void LogScriptSettings(const LauncherState& state) {
    PrintLine(u"[MC] Scripts done: mc type %d, title \"%ls\", app \"%ls\", file \"%ls\", res \"%ls\", "
              u"size %d x %d, loading size %d x %d, flags 0x%x",
              state.mcType, state.title.Text(), state.appName.Text(), state.fileName.Text(), state.resName.Text(),
              state.width, state.height, state.loadingWidth, state.loadingHeight, int(state.windowFlags));
    for (const FrameWindow* frame : state.frames) {
        if (frame == nullptr)
            continue;
        PrintLine(u"[MC] Frame %d: %d buttons, %d labels, %d progress bars, %d check boxes, %d combo boxes, "
                  u"%d hotkey boxes, background \"%ls\"",
                  frame->slot, int(frame->buttons.Count()), int(frame->labels.Count()),
                  int(frame->progressBars.Count()), int(frame->checkBoxes.Count()), int(frame->comboBoxes.Count()),
                  int(frame->hotkeyBoxes.Count()), frame->BackgroundName().Text());
    }
    if (const MainWindow* main = state.mainWindow) {
        PrintLine(u"[MC] Main window: custom title bar %d, left row %d, right row %d, system row %d, "
                  u"menu items %d, minimum %d x %d, border %d 0x%06x",
                  main->HasCustomTitleBar() ? 1 : 0, int(main->rows[_ROW_LEFT].Count()),
                  int(main->rows[_ROW_RIGHT].Count()), int(main->rows[_ROW_SYSTEM].Count()),
                  int(main->menuCommands.Count()), main->minWidth, main->minHeight, main->borderWidth,
                  main->borderColour);
    }
    // Ids are joined with single spaces: ids 3, 7 and 12 give "3 7 12".
    WString ids;
    for (_dword i = 0; i < state.commands.Count(); i++)
        ids += Format(i == 0 ? u"%d" : u" %d", state.commands[i].id);
    PrintLine(u"[MC] Commands: %ls", ids.Text());
    for (_dword i = 0; i < state.pageRequests.Count(); i++) {
        const PageRequest& page = state.pageRequests[i];
        PrintLine(u"[MC] Page on frame %d, kind %d: %ls", page.slot, page.kind, page.url.Text());
    }
}

} // namespace

WString ConvertCommandLine(const char* narrowCommandLine) {
    // One extra unit for the terminator; a longer line is cut to _COMMAND_LINE_CHARS, which
    // StartUp detects by the resulting length.
    char16_t buffer[_COMMAND_LINE_CHARS + 1];
    int length = 0;
    AnsiToWide(buffer, _COMMAND_LINE_CHARS + 1, NonNull(narrowCommandLine), -1, &length);
    return WString(buffer, length);
}

void SplitProgramPath(const char16_t* fullPath, WString& exeName, WString& moduleFolder) {
    exeName = Path::FileNameOf(fullPath).Text();
    moduleFolder = Path::DirectoryOf(fullPath, true);
}

void StartLogging(const LocalConfig& config) {
    // A debugger shows the lines already; files would only split them.
    if (!config.fileLogging || IsDebuggerAttached())
        return;
    // Each process gets its own name part: process 4120 writes under "mc4120", so launchers
    // running side by side do not share files.
    WString namePart = Format(u"mc%d", int(GetCurrentProcessId()));
    WString folder = UserDataFolder();
    OpenLogFiles(namePart, folder, u"");
    PrintLine(u"[MC] Log files opened in %ls", folder.Text());
}

bool SetEnvironmentMarkers() {
    struct Marker {
        const char16_t* name;
        int value;
    };
    // Each value is written as eight hex digits: 1 becomes "00000001". A failed set is logged and
    // the other marker is still tried.
    static const Marker markers[] = {{u"[MICRO-CLIENT]", 1}, {u"[VOLUX-3D]", 0}};
    bool allSet = true;
    for (const Marker& marker : markers) {
        WString value = Format(u"%.8x", marker.value);
        if (!SetEnvironmentVariableW(WidePtr(marker.name), WidePtr(value.Text()))) {
            PrintBoth(u"[MC] Set environment %ls fail, error %d", marker.name, int(GetLastError()));
            allSet = false;
        }
    }
    return allSet;
}

bool CreateGameFrame(LauncherState& state) {
    // Created at 0, 0 with 800 x 600 before any script runs; a null frame ends start-up.
    if (CreateFrame(state, _FRAME_GAME, state.title, 0, 0, 800, 600, 0) == nullptr)
        return false;
    return true;
}

bool LoadStartUpScript(void* module, const char16_t* name, ByteBuffer& script) {
    // A resource of the module wins; otherwise a file of the same name in the current directory is
    // read.
    if (FileSystem::LoadResource(module, name, script))
        return true;
    WString path = Path::JoinPath(FileSystem::CurrentDirectory(), name);
    return FileSystem::IsFile(path) && FileSystem::ReadFile(path, script);
}

void RunStartUpScripts(IScriptManager& scripts, void* module) {
    struct Script {
        const char16_t* name;
        bool packed;  // may come as a compressed block
    };
    // config.lua runs before launcher.lua; only launcher.lua may be compressed. A missing script
    // or a failed unpack skips that script alone, and script results are discarded.
    static const Script order[] = {{u"config.lua", false}, {u"launcher.lua", true}};
    for (const Script& entry : order) {
        ByteBuffer script;
        if (!LoadStartUpScript(module, entry.name, script))
            continue;
        if (entry.packed && !UnpackBuffer(script)) {
            PrintBoth(u"[MC] Unpack %ls fail", entry.name);
            continue;
        }
        PrintLine(u"[MC] Run %ls", entry.name);
        Variable ignored;
        scripts.RunBuffer(ignored, script, _RUN_DISCARD);
    }
}

IScriptManager* SetUpScriptHost() {
    // A script manager already in the engine context is reused; only a new Lua manager is checked
    // for a state and deleted when it has none.
    IScriptManager* scripts = EngineContext::Get().scriptManager;
    if (scripts == nullptr) {
        scripts = new LuaScriptManager();
        if (scripts->GetState() == nullptr) {
            PrintBoth(u"[MC] Script manager has no state");
            delete scripts;
            return nullptr;
        }
        PrintLine(u"[KL] Lua ScriptManager Created");
    }
    // Classes are registered before the launcher object and the globals, and the hook starts last;
    // ShutDown calls SpareHook before deleting the manager.
    RegisterLauncherClasses(*scripts);
    CreateLauncherObject(*scripts);
    RegisterLauncherGlobals(*scripts);
    scripts->StartHook();
    return scripts;
}

bool StartUp(LauncherState& state, const char* narrowCommandLine) {
    // Taken before anything else and logged once the log files are open.
    const unsigned entered = ProcessAgeMs();
    SetMainThread();
    InstallPostedMessageFilter();

    // A protocol link is data for the scripts, never part of the switches they search.
    const WString commandLine = ConvertCommandLine(narrowCommandLine);
    // The second argument tells the splitter that the line may have been cut at the buffer size.
    const StartCommand command = SplitStartCommand(commandLine, commandLine.Length() >= _COMMAND_LINE_CHARS);
    state.cmd = command.switches;
    state.protocolLink = command.link;
    WString programPath = FileSystem::ProgramPath();
    SplitProgramPath(programPath, state.exeName, state.moduleFolder);

    // Read before logging starts, since fileLogging decides whether log files open at all.
    LocalConfig config = ReadLocalConfig(Path::JoinPath(UserDataFolder(), u"mc.cfg"));
    state.fileLogging = config.fileLogging;
    state.autoUpgrade = config.autoUpgrade;
    StartLogging(config);
    // The main window record started GDI+ before start-up began.
    PrintLine(u"[MC] Start-up: GDI+ started at %u ms (in %u ms)", GdiplusSession::StartedAtMs(),
              GdiplusSession::StartUpMs());
    PrintLine(u"[MC] Start-up: program entered at %u ms", entered);
    MarkStartUp(u"log open");
    PrintLine(u"[MC] Command line: %ls", state.cmd.Text());
    if (command.fromLink)
        PrintLine(u"[MC] Started through the protocol link: %ls", state.protocolLink.Text());
    if (command.linkRefused)
        PrintBoth(u"[MC] Protocol link refused: cut, longer than %d characters or not plain text", _MAX_LINK_CHARS);

    // The state points at its own main window record before the scripts run; LogScriptSettings
    // reads it through this pointer.
    state.mainWindow = &state.mainWindowRecord;
    IScriptManager* scripts = SetUpScriptHost();
    if (scripts == nullptr)
        return false;
    MarkStartUp(u"script host ready");

    SetEnvironmentMarkers();
    if (!CreateGameFrame(state)) {
        PrintBoth(u"[MC] Create game frame fail");
        return false;
    }
    MarkStartUp(u"game frame made");

    RunStartUpScripts(*scripts, nullptr);
    MarkStartUp(u"scripts run");
    LogScriptSettings(state);

    // The scripts may not have made a progress frame, so every use below checks for null.
    FrameWindow* progress = state.frames[_FRAME_PROGRESS];
    if (progress != nullptr) {
        progress->Show();
        // A layered frame is on screen once shown; a direct one paints in UpdateWindow.
        if (progress->window != nullptr) {
            UpdateWindow(progress->window);
            LogFirstPaint();
        }
        // The copy step starts at 0.95 and the delete step at 0.99 of the bar.
        if (state.fileOperation == _FILE_COPY_PROGRAM)
            progress->SetProgress(0.95f);
        else if (state.fileOperation == _FILE_DELETE)
            progress->SetProgress(0.99f);
    }

    PrintLine(u"[MC] File path: %ls", programPath.Text());
    SetUpInstallFolder(ProfileFolder(), state.appName, state.moduleFolder, state.useCurrentPath != 0);
    PrintLine(u"[MC] Current working folder: %ls", FileSystem::CurrentDirectory().Text());

    // Process::Start is passed as the way the install step starts programs.
    RunInstallStep(state, SystemInstallPlace(programPath), &Process::Start);
    if (state.abortRequested) {
        PrintLine(u"[MC] Abort requested by the scripts");
        return false;
    }

    // An uninstall ends here: the folder it left is gone, and nothing else is to be done.
    if (state.quitState != _QUIT_NONE)
        return true;

    MarkStartUp(u"install folder set");
    SweepStaleArchives(FileSystem::CurrentDirectory(), state.resName);
    // The archives are swept before the file operation; when the operation sets quitState,
    // start-up stops below but returns true, so ShutDown still runs.
    RunFileOperation(state);
    MarkStartUp(u"archives swept");
    if (state.quitState != _QUIT_NONE)
        return true;

    // The copy runs only when the progress frame has a window for its message loop.
    if (progress != nullptr && progress->window != nullptr) {
        RunCopyWorker(state, *progress);
        MarkStartUp(u"copy done");
    }
    // Read from the current directory, which by now is the install folder.
    BossKeyConfig bossKey = ReadBossKeyConfig(FileSystem::CurrentDirectory());
    state.bossHotkey = bossKey.hotkey;
    state.bossKeyEnabled = bossKey.enabled ? 1 : 0;

    if (state.mcType == _MODE_FRAME_PAGES) {
        FrameWindow* gameFrame = state.frames[_FRAME_GAME];
        // A failed icon load leaves the frame's default icon.
        HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(Shell::_PROGRAM_ICON));
        if (icon != nullptr)
            SendMessageW(gameFrame->window, WM_SETICON, ICON_BIG, LPARAM(icon));
        SetWindowTextW(gameFrame->window, WidePtr(state.title.Text()));
        OpenRequestedPages(state);
        MarkStartUp(u"pages opened");
        StartHallDownload(state);
    } else if (state.pageRequests.Count() > 0) {
        OpenRequestedPages(state);
        MarkStartUp(u"pages opened");
    }
    // With spent 20 ms the sleep is 30 ms; with spent 50 or more it is 0. The alertable sleep lets
    // queued completion routines run, and the progress frame is destroyed afterwards.
    if (progress != nullptr) {
        progress->SetProgress(1.0f);
        // The full bar stays 50 ms; the game frame gets ready meanwhile, if it is not yet.
        const DWORD began = GetTickCount();
        PrepareGameFrame(state);
        const DWORD spent = GetTickCount() - began;
        SleepEx(spent < 50 ? 50 - spent : 0, TRUE);
        DestroyFrame(state, _FRAME_PROGRESS);
    }
    MarkStartUp(u"done");
    return true;
}

void ShowPluginFrameAtExit(LauncherState& state) {
    FrameWindow* plugin = state.frames[_FRAME_PLUGIN];
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    // Shown only at a normal quit, with both frames and a live game window, and only when the
    // browser plug-ins are missing; the loop runs on the game window without a callback.
    if (state.quitState != _QUIT_NORMAL || plugin == nullptr || gameFrame == nullptr || gameFrame->window == nullptr)
        return;
    if (BrowserPluginsInstalled())
        return;
    plugin->Show();
    RunMessageLoop(gameFrame->window, nullptr, nullptr, true);
}

void ShutDown(LauncherState& state) {
    PrintLine(u"[MC] Shutdown, quit state %d", state.quitState);
    // Pages go before the windows they live in.
    ReleasePages(state);
    DestroyMainWindow(state);
    // The game frame goes last: frames that scripts made are torn down first, so no window
    // outlives its record.
    ShowPluginFrameAtExit(state);
    // Slots after the game frame go in ascending order, then the game frame itself.
    for (int slot = _FRAME_GAME + 1; slot < LauncherState::_FRAME_SLOTS; slot++)
        DestroyFrame(state, slot);
    DestroyFrame(state, _FRAME_GAME);
    ShutDownLoaderHost();
    CloseReports();
    EndHallDownload();
    RemovePostedMessageFilter();

    IScriptManager* scripts = EngineContext::Get().scriptManager;
    if (scripts != nullptr) {
        scripts->SpareHook();
        delete scripts;
    }
    // The taskbar step runs after the script manager is gone, with the program's install place.
    RunTaskbarStep(state, SystemInstallPlace(FileSystem::ProgramPath()));
    PrintLine(u"[MC] Shutdown done");

    EngineContext& context = EngineContext::Get();
    // The log sinks close last, after the "Shutdown done" line is written.
    if (context.closeSinks != nullptr)
        context.closeSinks();
}

// The exit code is 0 whether or not start-up succeeded.
int RunLauncher(LauncherState& state, const char* narrowCommandLine) {
    if (StartUp(state, narrowCommandLine))
        RunMainLoop(state);
    ShutDown(state);
    return 0;
}

} // namespace Volux
