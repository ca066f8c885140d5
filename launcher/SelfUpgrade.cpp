/*
 * Runs the launcher's self-upgrade across three generations. The running program compares its MD5
 * with a fetched digest and downloads a differing build into the profile folder. It checks the
 * build's signature and version and starts it with /copy. That build copies itself over the old
 * program, keeping the previous build beside it, and starts the copy with /delete, which removes
 * the download and the kept build. Hall and plug-in installers are downloaded here too and pass
 * the same signature check, and every start goes through one replaceable starter.
 */
#include "launcher/SelfUpgrade.h"

#include <windows.h>

#include <cstring>

#include "Common/Log.h"
#include "Common/Md5.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/Thread.h"
#include "Platform/WideText_win32.h"
#include "Storage/WebTransfer.h"
#include "launcher/DownloadCheck.h"
#include "launcher/MessageLoop.h"
#include "launcher/RetryFor.h"
#include "launcher/UpgradeRules.h"
#include "loader/CodeSignature.h"

namespace Volux {

namespace {

constexpr float _PROGRESS_DONE = 0.9f;      // the upgrade check's share of the bar
constexpr float _PROGRESS_STARTED = 0.1f;
// The time-out of the whole digest fetch, handed to the request.
constexpr int _DIGEST_FETCH_MS = 3000;
// A 300-byte answer keeps its first 256 bytes and is flagged overlong; an answer of 256 bytes or
// fewer is kept whole.
constexpr _dword _DIGEST_TEXT_MAX = 256;    // more is no digest; kept short for the log line

WString ProfileFolder() { return FileSystem::SpecialFolderPath(FileSystem::_PROFILE); }

// Does nothing when there is no progress frame.
void SetProgress(LauncherState& state, float value) {
    if (FrameWindow* progress = state.frames[_FRAME_PROGRESS])
        progress->SetProgress(value);
}

// Starts a command line as it is: wide, so no profile name is lost to the code page.
bool SystemStart(const WString& commandLine, HANDLE* process) {
    WString line(commandLine.Text());  // the system may write into it
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created;
    ZeroMemory(&created, sizeof(created));
    // An empty line is refused before the system is asked; handles are not inherited.
    if (line.IsEmpty() || !CreateProcessW(nullptr, WidePtr(line.text), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                          &startup, &created))
        return false;
    // The thread handle is never used. The process handle goes to the caller, who then owns it, or
    // is closed here.
    CloseHandle(created.hThread);
    if (process != nullptr)
        *process = created.hProcess;
    else
        CloseHandle(created.hProcess);
    return true;
}

// Every start goes through this pointer; SetProgramStarter swaps it.
ProgramStarter sStarter = &SystemStart;

// The program quoted, then its arguments when there are any, then the switch and its quoted path.
WString ProgramLine(const char16_t* program, const char16_t* arguments, const char16_t* switchName,
                    const char16_t* path) {
    // For program new.exe, arguments -x, switch /copy and path old.exe, the line is quoted
    // new.exe, -x, /copy and quoted old.exe, one space apart. The arguments go in as they are.
    WString line = Process::QuoteArgument(program);
    if (Text::Length(arguments) > 0)
        line += Format(u" %ls", arguments);
    // A null switch leaves out the path as well.
    if (switchName != nullptr)
        line += Format(u" %ls %ls", switchName, Process::QuoteArgument(path).Text());
    return line;
}

bool Launch(const WString& commandLine, HANDLE* process) {
    if (!sStarter(commandLine, process)) {
        PrintBoth(u"[MC] Start %ls fail, error %d", commandLine.Text(), int(GetLastError()));
        return false;
    }
    PrintLine(u"[MC] Started %ls", commandLine.Text());
    return true;
}

WString VersionText(_qword version) {
    // Splits the packed version into four 16-bit fields, highest first: 0x0001000200030004 prints
    // 1.2.3.4.
    return Format(u"%d.%d.%d.%d", int(version >> 48), int((version >> 32) & 0xFFFF), int((version >> 16) & 0xFFFF),
                  int(version & 0xFFFF));
}

// The first bytes of a digest answer, and whether more came: the worker fills it, the UI
// thread reads it only after the fetch has ended (or the flag, atomically, to stop early).
struct DigestAnswer {
    char bytes[_DIGEST_TEXT_MAX];
    _dword used = 0;
    // Set by the worker once bytes had to be dropped; the UI thread polls it to stop waiting
    // early.
    volatile int overlong = 0;
};

// Stream callback on the fetch worker: appends what still fits and drops the rest. With 250 bytes
// used and a 20-byte chunk, 6 bytes are kept and overlong is set.
void ReceiveDigest(const _byte* bytes, _dword length, _qword, void* argument1, void*) {
    DigestAnswer* answer = static_cast<DigestAnswer*>(argument1);
    const _dword room = _DIGEST_TEXT_MAX - answer->used;
    const _dword kept = length < room ? length : room;
    memcpy(answer->bytes + answer->used, bytes, kept);
    answer->used += kept;
    if (kept < length)
        AtomicExchange(&answer->overlong, 1);
}

// The digest text at the address, fetched off the UI thread within _DIGEST_FETCH_MS; empty
// when nothing came. Only its first bytes are kept, and overlong says there were more: such an
// answer is no digest, however it begins.
WString FetchDigestText(const WString& address, bool& overlong) {
    PrintLine(u"[MC] Start download mc md5 from %ls", address.Text());
    overlong = false;
    DigestAnswer answer;
    WebRequest request;
    request.address = address;
    request.output = WebRequest::_STREAM;
    request.stream = &ReceiveDigest;
    request.streamArgument1 = &answer;
    request.timeout = _DIGEST_FETCH_MS;
    // Null when the fetch could not be started; that counts as nothing received.
    WebBackgroundFetch* fetch = FetchInBackground(request);
    if (fetch == nullptr)
        return WString();
    // Keeps the UI answering while it waits: one pending message, then 10 ms of rest, until the
    // fetch ends or an overlong answer makes the rest pointless.
    while (BackgroundFetchState(fetch) == _FETCH_RUNNING && AtomicRead(&answer.overlong) == 0) {
        DispatchOnePending();
        Sleep(10);
    }
    overlong = AtomicRead(&answer.overlong) != 0;
    // An overlong answer counts as fetched even while the fetch still runs, so the caller sees
    // overlong and refuses it instead of taking it as no answer.
    const bool fetched = overlong || BackgroundFetchState(fetch) == _FETCH_SUCCEEDED;
    // Each path after a started fetch passes here before answer, which the worker writes into,
    // goes out of scope.
    EndBackgroundFetch(fetch);
    if (!fetched || answer.used == 0)
        return WString();
    // A NUL would end the text early and hide what follows it: it shows as '?', no digest.
    for (_dword i = 0; i < answer.used; i++) {
        if (answer.bytes[i] == 0)
            answer.bytes[i] = '?';
    }
    // One slot more than the byte limit: UTF-8 never decodes to more UTF-16 units than it has
    // bytes.
    char16_t text[_DIGEST_TEXT_MAX + 1];
    int length = 0;
    Utf8ToWide(text, _DIGEST_TEXT_MAX + 1, answer.bytes, int(answer.used), &length);
    return WString(text, length);
}

// Shared between RunUpgradeCheck and the idle callback of the progress window's loop; result holds
// the download's latest check.
struct BuildWait {
    SetupDownload* download;
    LauncherState* state;
    SetupDownload::Result result;
};

// Scales download progress into the bar's 0 to 0.9 share, so half done shows 0.45, and answers
// true only while the check still reports waiting.
bool BuildDownloadIdle(_dword, void* user) {
    BuildWait* wait = static_cast<BuildWait*>(user);
    SetProgress(*wait->state, _PROGRESS_DONE * wait->download->Progress());
    wait->result = wait->download->Check(GetTickCount());
    return wait->result == SetupDownload::_CHECK_WAITING;
}

// Deletes the copy that an earlier copy step kept beside this program, if there is one.
void RemovePreviousBuild() {
    const WString previous = PreviousBuildPath(FileSystem::ProgramPath().Text());
    if (FileSystem::IsFile(previous.Text()) && FileSystem::DeleteFile(previous.Text()))
        PrintLine(u"[MC] Previous build %ls removed", previous.Text());
}

// The new build at target ended before it was up: the previous one goes back and starts.
void RollBack(LauncherState& state, const WString& target) {
    const WString previous = PreviousBuildPath(target.Text());
    if (!FileSystem::IsFile(previous.Text())) {
        PrintBoth(u"[MC] New build at %ls did not start, and no previous build is kept", target.Text());
        return;
    }
    // The previous build is copied back over the target. Only when that worked is the kept copy
    // deleted and the restored program started, with the passed arguments and no switch.
    const bool restored = FileSystem::ReplaceWithCopy(previous.Text(), target.Text());
    PrintBoth(u"[MC] New build at %ls did not start; previous build put back, %d", target.Text(), restored ? 1 : 0);
    if (!restored)
        return;
    FileSystem::DeleteFile(previous.Text());
    Launch(ProgramLine(target.Text(), state.passArgs.Text(), nullptr, nullptr), nullptr);
}

// Starts generation 3 and watches it for a moment: one that has already ended is rolled back.
void StartCopiedBuild(LauncherState& state, const WString& target, const WString& self) {
    HANDLE process = nullptr;
    // The copied target starts with /delete and the downloaded build's path; a start that fails is
    // rolled back as well.
    if (!Launch(DeleteCommandLine(target.Text(), state.passArgs.Text(), self.Text()), &process)) {
        RollBack(state, target);
        return;
    }
    // A build that ends within the watch has failed to start; one still running has not.
    const bool ended = RetryFor(
        _NEW_BUILD_WATCH_MS, [&]() { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; },
        &DispatchOnePending, nullptr);
    // The try succeeds when the process has exited, so ended is true only for a build that ended
    // within _NEW_BUILD_WATCH_MS. Pending messages were dispatched while it waited.
    CloseHandle(process);
    if (ended)
        RollBack(state, target);
}

// The long spelling of an existing path, so a short (8.3) spelling of the install folder names
// the install folder; the path as given when the system has none.
WString LongForm(const WString& path) {
    // With no buffer the call answers the size needed, terminator included; 0 means the path
    // cannot be resolved.
    const DWORD size = GetLongPathNameW(WidePtr(path.Text()), nullptr, 0);
    ByteBuffer buffer;
    if (size == 0 || !buffer.Resize(_dword(size) * sizeof(wchar_t)))
        return path;
    wchar_t* text = reinterpret_cast<wchar_t*>(buffer.data);
    const DWORD length = GetLongPathNameW(WidePtr(path.Text()), text, size);
    // A result of size or more means the buffer became too small between the two calls, and the
    // path as given is used.
    if (length == 0 || length >= size)
        return path;
    return WString(EnginePtr(text), int(length));
}

// One hall download at a time. Its object lives until PollHallDownload sees it end or
// EndHallDownload frees it.
SetupDownload* sHallDownload = nullptr;
WString sHallPath;

} // namespace

// Null brings back the system starter, so sStarter is never null.
void SetProgramStarter(ProgramStarter starter) { sStarter = starter != nullptr ? starter : &SystemStart; }

// Started by the running program after a download: the new build gets /copy and the path it must
// copy itself over.
WString CopyCommandLine(const char16_t* newBuild, const char16_t* passArgs, const char16_t* oldProgram) {
    return ProgramLine(newBuild, passArgs, u"/copy", oldProgram);
}

// Started by the new build after its copy: the copied program gets /delete and the downloaded
// build's path.
WString DeleteCommandLine(const char16_t* oldProgram, const char16_t* passArgs, const char16_t* newBuild) {
    return ProgramLine(oldProgram, passArgs, u"/delete", newBuild);
}

// A given hall name is quoted and passed as the only argument.
WString HallCommandLine(const char16_t* hall, const char16_t* hallName) {
    const WString name = Text::Length(hallName) > 0 ? Process::QuoteArgument(hallName) : WString();
    return ProgramLine(hall, name.Text(), nullptr, nullptr);
}

// Returns 0 for no version resource, a failed read or a block without the fixed-info signature;
// such a file fails any nonzero olderThan in StartDownloadedProgram.
_qword ProgramVersion(const char16_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(WidePtr(path), &ignored);
    if (size == 0)
        return 0;
    ByteBuffer info;
    if (!info.Resize(size) || !GetFileVersionInfoW(WidePtr(path), 0, size, info.data))
        return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data, L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return 0;
    // MS holds major and minor, LS build and revision, the order VersionText unpacks.
    return (_qword(fixed->dwFileVersionMS) << 32) | fixed->dwFileVersionLS;
}

bool StartDownloadedProgram(const WString& path, const WString& commandLine, _qword olderThan) {
    HeldFile held;
    // held keeps the checked file open until after the start, and StillAtPath is asked just before
    // launching.
    const SignatureVerdict verdict = CheckSignedProgram(path.Text(), BuiltDeployment(), &held);
    // Only a signature by the publisher passes; every other verdict refuses.
    bool allowed = verdict == _SIGNED_BY_PUBLISHER;
    if (!allowed) {
        PrintBoth(u"[MC] Refuse to start %ls: %ls; deleted", path.Text(), SignatureVerdictText(verdict));
    } else if (olderThan != 0) {
        const _qword version = ProgramVersion(path.Text());
        if (version < olderThan) {
            PrintBoth(u"[MC] Refuse to start %ls: version %ls is older than the running %ls; deleted", path.Text(),
                      VersionText(version).Text(), VersionText(olderThan).Text());
            allowed = false;
        }
    }
    // Started by path: the path must still name the file that was checked.
    const bool started = allowed && held.StillAtPath() && Launch(commandLine, nullptr);
    // Released before a refused file is deleted.
    held.Close();
    // Only a refused file is deleted; one that passed but had moved or failed to start stays.
    if (!allowed)
        FileSystem::DeleteFile(path.Text());
    return started;
}

void RunFileOperation(LauncherState& state) {
    PrintLine(u"[MC] Program version %ls", VersionText(ProgramVersion(FileSystem::ProgramPath().Text())).Text());
    // The /copy and /delete steps each run in a generation started by the one before; any other
    // start removes a kept build and checks for an upgrade.
    switch (state.fileOperation) {
    case _FILE_COPY_PROGRAM:
        RunCopyStep(state);
        break;
    case _FILE_DELETE:
        RunDeleteStep(state);
        break;
    default:
        // This build got this far: a previous one kept by an upgrade that was cut short goes.
        RemovePreviousBuild();
        RunUpgradeCheck(state);
        break;
    }
}

void RunUpgradeCheck(LauncherState& state) {
    FrameWindow* progress = state.frames[_FRAME_PROGRESS];
    // Without a progress frame there is no window to run the download loop in, so no check is
    // made.
    if (progress == nullptr)
        return;
    if (!state.autoUpgrade) {
        PrintLine(u"[MC] Upgrade disabled by local config");
        SetProgress(state, _PROGRESS_DONE);
        return;
    }
    // Without both addresses no upgrade is configured, and the bar is simply completed.
    if (state.upgradeDigestURL.IsEmpty() || state.upgradeURL.IsEmpty()) {
        SetProgress(state, _PROGRESS_DONE);
        return;
    }
    bool overlong = false;
    const WString received = FetchDigestText(state.upgradeDigestURL, overlong);
    // The digest wait dispatches messages, so the player may have quit during it.
    if (state.quitState != _QUIT_NONE) {
        // The player closed the progress window meanwhile.
        SetProgress(state, _PROGRESS_DONE);
        return;
    }
    WString expected;
    // An overlong answer is refused whatever it begins with; ReadDigestText decides whether the
    // rest reads as a digest.
    if (overlong || !ReadDigestText(received, expected)) {
        PrintLine(u"[MC] Get mc md5 fail %ls", received.Text());
        SetProgress(state, _PROGRESS_DONE);
        return;
    }
    const WString self = FileSystem::ProgramPath();
    const WString local = ChecksumText(FileSystem::FileDigest(self.Text()));
    PrintLine(u"[MC] Local mc md5 %ls, remote mc md5 %ls", local.Text(), expected.Text());
    // A download of this very build, left by an upgrade cut short before its last step.
    const WString leftOver = UpgradeBuildPath(ProfileFolder().Text(), state.appName.Text(), state.fileName.Text(),
                                              local.Text());
    // The left-over path is named by the running build's own digest, so it can only hold a copy of
    // what runs now.
    if (FileSystem::IsFile(leftOver.Text()) && FileSystem::DeleteFile(leftOver.Text()))
        PrintLine(u"[MC] Left-over download %ls removed", leftOver.Text());
    if (local == expected) {
        SetProgress(state, _PROGRESS_DONE);
        return;
    }

    SetProgress(state, _PROGRESS_STARTED);
    const WString build = UpgradeBuildPath(ProfileFolder().Text(), state.appName.Text(), state.fileName.Text(),
                                           expected.Text());
    PrintLine(u"[MC] Start download mc from %ls", state.upgradeURL.Text());
    SetupDownload download;
    BuildWait wait{&download, &state, SetupDownload::_CHECK_WAITING};
    // The loop runs only when the download began and the window exists. Otherwise wait.result
    // stays waiting, and the file is deleted below.
    if (download.Begin(StartWebDownload(state.upgradeURL, WString(), _PROGRAM_DOWNLOAD_MAX), build, nullptr,
                       nullptr) &&
        progress->window != nullptr)
        RunMessageLoop(progress->window, &BuildDownloadIdle, &wait, true);
    // Called on every path before the download object leaves scope.
    download.Abandon();

    if (state.quitState == _QUIT_FRAME_CLOSED || wait.result != SetupDownload::_CHECK_SAVED) {
        // Closed by the player, stalled or failed: nothing of it stays.
        FileSystem::DeleteFile(build.Text());
        SetProgress(state, _PROGRESS_DONE);
        return;
    }
    // The saved file is hashed again, so only a file matching the expected digest is ever started.
    const WString downloaded = ChecksumText(FileSystem::FileDigest(build.Text()));
    if (downloaded != expected) {
        PrintLine(u"[MC] MC download fail, md5 %ls mismatch %ls", downloaded.Text(), expected.Text());
        FileSystem::DeleteFile(build.Text());
    } else if (StartDownloadedProgram(build, CopyCommandLine(build.Text(), state.passArgs.Text(), self.Text()),
                                      ProgramVersion(self.Text()))) {
        // The new build is running and takes over, so this launcher closes.
        state.quitState = _QUIT_FRAME_CLOSED;
    }
    SetProgress(state, _PROGRESS_DONE);
}

void RunCopyStep(LauncherState& state) {
    // The target in long form, so a short and a long spelling of one path compare alike.
    const WString target = LongForm(CommandLinePath(state.fileOperationPath.Text()));
    const WString programName = Format(u"%ls.exe", state.fileName.Text());
    // The target must pass IsCopyTarget with the program name and both folders in long form;
    // otherwise no file is touched.
    if (!IsCopyTarget(target.Text(), programName.Text(), LongForm(FileSystem::CurrentDirectory()).Text(),
                      LongForm(state.moduleFolder).Text())) {
        PrintBoth(u"[MC] Copy to %ls refused: not this program's own path", target.Text());
        return;
    }
    const WString self = FileSystem::ProgramPath();
    // A target already equal to this file needs no copy, but the next generation is still started.
    if (FileSystem::SameContent(self.Text(), target.Text())) {
        PrintLine(u"[MC] %ls is this build already", target.Text());
    } else {
        // The previous build stays beside the target until the new one is up.
        const WString previous = PreviousBuildPath(target.Text());
        // With no target there is nothing to keep, so the keeping step counts as done.
        bool kept = !FileSystem::IsFile(target.Text());
        const bool copied = RetryFor(
            _FILE_STEP_MS,
            [&]() {
                // kept carries over between tries: once the old target is saved beside it, later
                // tries repeat only the copy of self.
                kept = kept || FileSystem::ReplaceWithCopy(target.Text(), previous.Text());
                return kept && FileSystem::ReplaceWithCopy(self.Text(), target.Text());
            },
            &DispatchOnePending, nullptr);
        PrintLine(u"[MC] Copy %ls to %ls, %d", self.Text(), target.Text(), copied ? 1 : 0);
        if (!copied) {
            // On failure the kept copy is deleted and no new generation starts.
            FileSystem::DeleteFile(previous.Text());
            return;
        }
    }
    // Set before the start, so this launcher closes whatever StartCopiedBuild then does.
    state.quitState = _QUIT_FRAME_CLOSED;
    StartCopiedBuild(state, target, self);
}

void RunDeleteStep(LauncherState& state) {
    const WString path = CommandLinePath(state.fileOperationPath.Text());
    if (path.IsEmpty())
        return;
    // Only a path shaped like a downloaded build in the profile folder may be deleted; any other
    // path is refused.
    if (!IsUpgradeBuildPath(path.Text(), ProfileFolder().Text(), state.appName.Text(), state.fileName.Text())) {
        PrintBoth(u"[MC] Delete %ls refused: not a downloaded build", path.Text());
        return;
    }
    PrintLine(u"[MC] Deleting file: %ls", path.Text());
    RetryFor(
        _FILE_STEP_MS,
        [&]() {
            // The attributes are reset first so a read-only file can still be deleted. The try
            // succeeds once the file is gone, whichever try removed it.
            SetFileAttributesW(WidePtr(path.Text()), FILE_ATTRIBUTE_NORMAL);
            FileSystem::DeleteFile(path.Text());
            return !FileSystem::IsFile(path.Text());
        },
        &DispatchOnePending, nullptr);
    // With the download gone the upgrade is complete, and the build kept by the copy step goes
    // too.
    RemovePreviousBuild();
}

void StartHallDownload(LauncherState& state) {
    if (state.hallURL.IsEmpty())
        return;
    sHallPath = Path::JoinPath(FileSystem::CurrentDirectory().Text(), u"hall.exe");
    // An earlier hall.exe is deleted first, so only this download's file can sit at that path.
    FileSystem::DeleteFile(sHallPath.Text());
    PrintLine(u"[MC] Start download hall from %ls", state.hallURL.Text());
    // An existing download object is reused and restarted with Begin.
    if (sHallDownload == nullptr)
        sHallDownload = new SetupDownload();
    sHallDownload->Begin(StartWebDownload(state.hallURL, WString(), _PROGRAM_DOWNLOAD_MAX), sHallPath, nullptr,
                         nullptr);
}

void PollHallDownload(LauncherState& state) {
    if (sHallDownload == nullptr)
        return;
    const SetupDownload::Result result = sHallDownload->Check(GetTickCount());
    // While the check reports waiting, the object stays for the next poll.
    if (result == SetupDownload::_CHECK_WAITING)
        return;
    delete sHallDownload;
    sHallDownload = nullptr;
    if (result != SetupDownload::_CHECK_SAVED) {
        PrintLine(u"[MC] Hall download from %ls fail", state.hallURL.Text());
        return;
    }
    // The address is cleared after a saved download, so StartHallDownload will not fetch it again.
    state.hallURL = u"";
    // The hall installer passes the signature check with no version floor.
    StartDownloadedProgram(sHallPath, HallCommandLine(sHallPath.Text(), state.hallName.Text()), 0);
}

void StartPluginDownload(LauncherState& state) {
    if (state.pluginURL.IsEmpty())
        return;
    const WString setup = Path::JoinPath(FileSystem::CurrentDirectory().Text(), u"voluxsetup.exe");
    // An existing setup file is not downloaded again; StartPluginSetup still checks its signature
    // before starting it.
    if (FileSystem::IsFile(setup.Text())) {
        PrintLine(u"[MC] Plugin file exists %ls", setup.Text());
        return;
    }
    PrintLine(u"[MC] Start download plugin from %ls", state.pluginURL.Text());
    if (state.setupDownload == nullptr)
        state.setupDownload = new SetupDownload();
    state.setupDownload->Begin(StartWebDownload(state.pluginURL, WString(), _PROGRAM_DOWNLOAD_MAX), setup, nullptr,
                               nullptr);
}

void EndHallDownload() {
    delete sHallDownload;
    sHallDownload = nullptr;
}

void PollPluginDownload(LauncherState& state) {
    // The plug-in download advances only while its address is set and no info-server template is
    // configured.
    if (state.setupDownload != nullptr && !state.pluginURL.IsEmpty() && state.infoServer.urlTemplate.IsEmpty())
        state.setupDownload->Check(GetTickCount());
}

void EndPluginDownload(LauncherState& state) {
    delete state.setupDownload;
    state.setupDownload = nullptr;
}

bool StartPluginSetup(LauncherState& state) {
    // Without a plug-in address this program starts itself with /regserver; otherwise the setup
    // file starts with -s after the signature check.
    if (state.pluginURL.IsEmpty()) {
        const WString self = FileSystem::ProgramPath();
        return Launch(Format(u"%ls /regserver", Process::QuoteArgument(self.Text()).Text()), nullptr);
    }
    const WString setup = Path::JoinPath(FileSystem::CurrentDirectory().Text(), u"voluxsetup.exe");
    return StartDownloadedProgram(setup, Format(u"%ls -s", Process::QuoteArgument(setup.Text()).Text()), 0);
}

} // namespace Volux
