/*
 * Hosts the loader plug-in in one window through a set order of calls. Prepare finds a usable
 * library or starts its download; PollDownload is polled until the download is verified and
 * written; Start holds, checks, loads, creates and sets up the library; Tick drives it after that.
 * The download slot (download, downloadBuffer) is shared: after a start it fetches the revocation
 * list, and revocationFetch tells the two apart. Messages reach the plug-in through Forward, and
 * through ForwardReceived, which a message hook on the UI thread filters. Shutdown undoes all of
 * it and clears the inputs for another Prepare.
 */
#include "loader/LoaderHost.h"

#include <stdint.h>

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/Environment.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Platform/WideText_win32.h"
#include "Storage/WebAddress.h"
#include "Storage/WebTransfer.h"
#include "loader/LoaderCheck.h"
#include "loader/RevocationList.h"
#include "ui/WindowKit.h"

namespace Volux {

namespace {

// WithPluginVersion appends this to the first "foaparam" value, after a '|' when that value is not
// empty.
const char16_t* const _PLUGIN_VERSION = u"pluginver|0x00010006";

// The length of the prefix ("local:\" or "local://") of an address that names a local file;
// 0 for any other address.
int LocalPrefixLength(const WString& address) {
    if (address.StartsWith(u"local:\\"))
        return 7;
    if (address.StartsWith(u"local://"))
        return 8;
    return 0;
}

// "dir\name.ext" -> "dir\name-<id>.ext", for a second copy beside a locked one.
WString SecondName(const WString& path, _dword threadId) {
    // The extension is split off only when the last dot follows the last separator: thread 0x1f4
    // turns "dir\name.dll" into "dir\name-000001f4.dll", but "v1.2\lib" into "v1.2\lib-000001f4".
    const int dot = path.FindLastChar(u'.');
    const int slash = path.FindLastChar(u'\\') > path.FindLastChar(u'/') ? path.FindLastChar(u'\\') : path.FindLastChar(u'/');
    if (dot <= slash)
        return Format(u"%ls-%.8x", path.Text(), unsigned(threadId));
    return Format(u"%ls-%.8x.%ls", path.Substring(0, dot).Text(), unsigned(threadId), path.Substring(dot + 1).Text());
}

// "dir\\name" -> "dir"; the current folder for a bare name.
WString FolderOf(const WString& path) {
    const int slash = path.FindLastChar(u'\\') > path.FindLastChar(u'/') ? path.FindLastChar(u'\\') : path.FindLastChar(u'/');
    if (slash < 0)
        return FileSystem::CurrentDirectory();
    // A drive root keeps its separator: "C:\a.dll" gives "C:\", since "C:" alone names the drive's
    // current folder.
    return slash == 2 && path[1] == u':' ? path.Substring(0, 3) : path.Substring(0, slash);
}

WString ModuleGuardName(HMODULE module) {
    // LoadLibraryExW returns the same handle for a module this process already has loaded, so
    // naming the mark by the base address lets a second load of that library find it.
    return Format(u"[VoluxLoader-%llx]", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(module)));
}

// The private message last taken off this thread's queue, posted by someone: the window
// procedure cannot tell a posted message from one this thread sent, so a message hook notes
// each as it is taken. Only the UI thread, which owns the hook and the windows, touches these.
struct PostedMessage {
    bool noted = false;
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};
PostedMessage sPosted;
HHOOK sPostedHook = nullptr;

// A WH_GETMESSAGE hook sees messages only as GetMessage or PeekMessage take them off the queue,
// which sent messages never pass through. A peek that leaves the message queued is ignored,
// because it is noted when it is removed.
LRESULT CALLBACK NotePosted(int code, WPARAM removal, LPARAM lparam) {
    if (code == HC_ACTION && removal == PM_REMOVE) {
        const auto* taken = reinterpret_cast<const MSG*>(lparam);
        // Each removal replaces the note, so a system message taken afterwards clears a stale
        // private note.
        sPosted.noted = taken != nullptr && taken->message >= WM_USER;
        if (sPosted.noted) {
            sPosted.message = taken->message;
            sPosted.wparam = taken->wParam;
            sPosted.lparam = taken->lParam;
        }
    }
    return CallNextHookEx(sPostedHook, code, removal, lparam);
}

} // namespace

// Outer '|' characters are trimmed before one separator is added: "|a|" gives
// "a|pluginver|0x00010006", and an empty value gives the version field alone.
WString WithPluginVersion(const WString& value) {
    WString result = value;
    result.TrimLeftChar(u'|');
    result.TrimRightChar(u'|');
    if (!result.IsEmpty())
        result.AppendChar(u'|');
    result += _PLUGIN_VERSION;
    return result;
}

LoaderHost::LoaderHost(const Deployment& values) : deployment(values) {}

LoaderHost::~LoaderHost() { Shutdown(); }

void LoaderHost::SetLoader(const char16_t* address, const char16_t* digest) {
    loaderAddress = address != nullptr ? address : u"";
    loaderAddress.Trim(u" \t");
    expectedDigest = digest != nullptr ? digest : u"";
}

WString LoaderHost::DownloadAddress() const {
    WString address = loaderAddress;
    WString mirrored;
    // Index 0 is the original address; index n uses mirrors[n - 1] through WithOtherHost, so with
    // two mirrors index 2 asks the second. An empty mirror, or one WithOtherHost cannot apply,
    // falls back to the original.
    if (mirrorIndex >= 1 && _dword(mirrorIndex) <= mirrors.Count() && !mirrors[_dword(mirrorIndex - 1)].IsEmpty() &&
        WithOtherHost(loaderAddress, mirrors[_dword(mirrorIndex - 1)], mirrored))
        address = mirrored;
    return Format(u"%ls?pv=%ls", address.Text(), _CLIENT_VERSION);
}

bool LoaderHost::Prepare(HWND host) {
    // Each preparation is a fresh try: a library found missing before may be there now.
    stopped = 0;
    message = u"";
    hostWindow = host;
    SendMessageW(host, _WM_INVOKE, WPARAM(L"pluginok"), 0);
    if (!deployment.statisticsEndpoint.IsEmpty())
        statistics.Send(StatisticsRequest(deployment.statisticsEndpoint, CurrentStatisticsFacts(applicationName)));
    topWindow = host != nullptr ? GetAncestor(host, GA_ROOT) : nullptr;
    screen.Load(animationResource);
    // The timer keeps the loading screen painted until the first frame; timerSet records whether
    // one runs.
    if (host != nullptr)
        timerSet = SetTimer(host, _LOADING_TIMER, _LOADING_TIMER_PERIOD, nullptr) != 0;

    if (loaderPath.IsEmpty())
        return false;
    installFolder = FolderOf(loaderPath);
    // A "local:" file is accepted only when it opens held and lies inside the install folder. The
    // hold ends when file leaves scope, so Start opens and checks it again.
    if (const int prefix = LocalPrefixLength(loaderAddress)) {
        const WString local = loaderAddress.Substring(prefix);
        HeldFile file;
        if (FileSystem::IsFile(local)) {
            // Only a plain file of the install folder: not one on a share, nor one reached
            // through a link, which someone else could change.
            if (file.Open(local) && file.LiesInside(installFolder)) {
                downloadProgress = 1.0f;
                loaderPath = local;
                return true;
            }
            // A refused local file falls through to the checks on loaderPath below and, if they
            // fail, to the stop at the second prefix test.
            PrintLine(u"[MC] Loader address %ls refused: not a plain file of the install folder", loaderAddress.Text());
        }
    }
    // The packed file stays until its expanded form has replaced it: a failure keeps a library.
    if (!FileSystem::ExpandFileInPlace(loaderPath))
        PrintLine(u"[MC] Loader %ls cannot be expanded", loaderPath.Text());
    // A zero digest (unreadable file) or an empty expected digest never matches; case is ignored.
    const Md5Digest digest = FileSystem::FileDigest(loaderPath);
    if (!digest.IsZero() && !expectedDigest.IsEmpty() && ChecksumText(digest).Compare(expectedDigest, false) == 0) {
        downloadProgress = 1.0f;
        // The report suffixes tell outcomes apart: pf=0 a download started, pf=1 a download
        // verified, pf=2 the present file matched.
        Report(u"&pf=2");
        return true;
    }
    if (const int prefix = LocalPrefixLength(loaderAddress)) {
        // A local file is never fetched: retrying would only repeat the failure, so the
        // loading screen says so until the player refreshes.
        PrintLine(u"[MC] Loader file %ls is missing", loaderAddress.Substring(prefix).Text());
        message = Format(u"Game library missing, contact %ls", deployment.supportAddress.Text());
        stopped = 1;
        return false;
    }
    // False while downloading: the caller polls PollDownload until it returns true, then calls
    // Start.
    StartDownload();
    return false;
}

void LoaderHost::Report(const char16_t* suffix) {
    if (reportAddress.IsEmpty())
        return;
    WString address = reportAddress;
    address += suffix;
    statistics.Send(address);
}

void LoaderHost::EndDownload() {
    // Ends whichever fetch runs, library or revocation list; this comes before downloadBuffer is
    // reused, as the fetch writes into it.
    EndBackgroundFetch(download);
    download = nullptr;
    revocationFetch = false;
}

void LoaderHost::StartDownload() {
    if (loaderConnection == nullptr) {
        loaderConnection = CreateConnection(false);
        // A mirror is asked for the address's own host, with its port when it names one: a
        // host without it means the scheme's default port to the server.
        WebAddress parts;
        if (loaderConnection != nullptr && ParseWebAddress(loaderAddress, parts)) {
            // A host that holds ':' is written in brackets: host "::1" with port 8080 gives "Host:
            // [::1]:8080".
            WString header = Format(parts.host.FindChar(u':') >= 0 ? u"Host: [%ls]" : u"Host: %ls", parts.host.Text());
            if (parts.port != 0)
                header += Format(u":%d", parts.port);
            AddConnectionHeader(loaderConnection, header);
        }
    }
    EndDownload();
    downloadBuffer.Reset();
    downloadProgress = 0.0f;
    WebRequest request;
    request.address = DownloadAddress();
    request.output = WebRequest::_BUFFER;
    request.buffer = &downloadBuffer;
    request.progress = &downloadProgress;
    request.connection = loaderConnection;
    PrintLine(u"[MC] Download loader from %ls", request.address.Text());
    download = FetchInBackground(request);
    polling = false;
    Report(u"&pf=0");
}

void LoaderHost::NextMirror() {
    // Cycles through 0..Count: with two mirrors 0, 1, 2, then 0 again, the original address. The
    // stall clock restarts now.
    mirrorIndex = (mirrorIndex + 1) % int(mirrors.Count() + 1);
    StartDownload();
    polling = true;
    firstPollTick = GetTickCount();
}

bool LoaderHost::PollDownload() {
    // Idle without a place, without a running fetch, while the slot fetches the revocation list
    // (its buffer is not the library), or after a stop.
    if (loaderPath.IsEmpty() || download == nullptr || revocationFetch || stopped)
        return false;
    const float progress = AtomicReadFloat(&downloadProgress);
    if (progress == 0.0f) {
        const _dword now = GetTickCount();
        if (!polling) {
            polling = true;
            firstPollTick = now;
        } else if (now - firstPollTick > stallWindow) {
            PrintLine(u"[MC] Loader download made no progress, next mirror");
            NextMirror();
        }
        return false;
    }
    polling = false;
    if (progress != 1.0f)
        return false;
    // The worker is done with the buffer once it is ended.
    EndDownload();
    bool good = true;
    // A compressed download is unpacked in place, and a failed unpack counts as a wrong digest.
    // The digest is taken of the unpacked bytes.
    if (IsCompressedBlock(downloadBuffer.data, downloadBuffer.size))
        good = UnpackBuffer(downloadBuffer);
    const WString received = good ? ChecksumText(ComputeMd5(downloadBuffer.data, downloadBuffer.size)) : WString();
    if (!good || expectedDigest.IsEmpty() || received.Compare(expectedDigest, false) != 0) {
        PrintLine(u"[MC] Loader download has digest %ls, not %ls: next mirror", received.Text(), expectedDigest.Text());
        NextMirror();
        return false;
    }
    Report(u"&pf=1");
    // A present file that cannot be deleted stays: the new copy goes beside it, under a name with
    // this thread's id, and is deleted at Shutdown.
    if (FileSystem::IsFile(loaderPath) && !FileSystem::DeleteFile(loaderPath)) {
        loaderPath = SecondName(loaderPath, GetCurrentThreadId());
        deleteAtExit = 1;
    }
    // After a failed write no fetch remains, so later polls return false until the next Prepare.
    if (!FileSystem::WriteFile(loaderPath, downloadBuffer.data, downloadBuffer.size)) {
        PrintLine(u"[MC] Failed to create loader file %ls", loaderPath.Text());
        return false;
    }
    downloadBuffer.Reset();
    return true;
}

bool LoaderHost::Load() {
    // The held file by its full path, and what it imports from the system's folder only: a
    // library planted beside it, in the current folder or on PATH is never loaded. Systems
    // without this search mode refuse it rather than fall back to a wider one.
    if (!heldFile.StillAtPath())
        return false;
    module = LoadLibraryExW(WidePtr(heldFile.FullPath().Text()), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        PrintLine(u"[MC] Loader %ls cannot be loaded (%u)", loaderPath.Text(), unsigned(GetLastError()));
        return false;
    }
    const WString guard = ModuleGuardName(module);
    WString value;
    if (Environment::Get(guard, value) && !value.IsEmpty()) {
        PrintLine(u"[MC] Loader %ls is loaded already", loaderPath.Text());
        // Someone else runs this library: only our own reference goes.
        FreeLibrary(module);
        module = nullptr;
        return false;
    }
    Environment::Set(guard, loaderPath);
    Resolve(create, "_VoluxCreate");
    Resolve(destroy, "_VoluxDelete");
    Resolve(setup, "_VoluxSetup");
    Resolve(update, "_VoluxUpdate");
    Resolve(render, "_VoluxRender");
    Resolve(messageEntry, "_VoluxMessage");
    Resolve(progressEntry, "_VoluxProgress");
    if (create == nullptr || destroy == nullptr || setup == nullptr || update == nullptr || render == nullptr ||
        messageEntry == nullptr) {
        PrintLine(u"[MC] Loader %ls lacks an entry point", loaderPath.Text());
        Unload();
        return false;
    }
    return true;
}

bool LoaderHost::Start() {
    // A library that refused creation stays loaded but is never driven.
    if (module != nullptr)
        return created;
    if (stopped || loaderPath.IsEmpty())
        return false;
    // Where a start's time goes, for the log: check, load, create, set-up.
    const _dword began = GetTickCount();
    // Held from here until unloaded: the file checked is the file loaded and later hashed.
    if (!heldFile.Open(loaderPath) || !heldFile.LiesInside(installFolder)) {
        heldFile.Close();
        message = u"Invalid loader, contact ";
        message += deployment.supportAddress.Text();
        return false;
    }
    if (!CheckLoaderFile(heldFile, deployment, message)) {
        heldFile.Close();
        return false;
    }
    const _dword checked = GetTickCount();
    if (!Load()) {
        heldFile.Close();
        return false;
    }
    const _dword loaded = GetTickCount();
    lastTick = loaded;
    ticked = true;
    const int result = create(hostWindow, L"", L"", L"", 1);
    const _dword madeAt = GetTickCount();
    // A refusal keeps the module and the held file; created stays false, so Tick never drives it
    // and Start keeps returning false.
    if (result == 0) {
        PrintLine(u"[MC] Loader %ls refused to start", loaderPath.Text());
        return false;
    }
    created = true;
    // One hook for the process, on this thread, which is the UI thread pumping the host window.
    // Without the hook, ForwardReceived keeps every private message.
    if (sPostedHook == nullptr) {
        sPostedHook = SetWindowsHookExW(WH_GETMESSAGE, &NotePosted, nullptr, GetCurrentThreadId());
        if (sPostedHook == nullptr)
            PrintLine(u"[MC] Loader message hook could not be installed (%u): private messages stay with the launcher",
                      unsigned(GetLastError()));
    }
    int marker = 0;
    // The rule applies unless "[MICRO-CLIENT]" is a non-zero integer: unset or 0 appends the
    // version to the first "foaparam", 1 passes it unchanged.
    const bool ruleApplies = !Environment::GetInteger(u"[MICRO-CLIENT]", marker) || marker == 0;
    bool ruleApplied = false;
    for (_dword i = 0; i < gameParameters.Count(); i++) {
        const GameParameter& parameter = gameParameters[i];
        if (parameter.name.IsEmpty())
            break;
        if (ruleApplies && !ruleApplied && parameter.name == u"foaparam") {
            ruleApplied = true;
            setup(WidePtr(parameter.name.Text()), WidePtr(WithPluginVersion(parameter.value).Text()));
            continue;
        }
        setup(WidePtr(parameter.name.Text()), WidePtr(parameter.value.Text()));
    }
    PrintLine(u"[MC] Loader %ls started with %d game parameters: check %u ms, load %u ms, create %u ms, "
              u"set-up %u ms",
              loaderPath.Text(), int(gameParameters.Count()), unsigned(checked - began), unsigned(loaded - checked),
              unsigned(madeAt - loaded), unsigned(GetTickCount() - madeAt));
    StartRevocationFetch();
    return true;
}

void LoaderHost::StartRevocationFetch() {
    EndDownload();
    downloadBuffer.Reset();
    revocationProgress = 0.0f;
    // Without an address, or if the fetch cannot start, revocationFetch stays false and
    // CheckRevocation never acts.
    if (deployment.revocationAddress.IsEmpty())
        return;
    WebRequest request;
    request.address = deployment.revocationAddress;
    request.output = WebRequest::_BUFFER;
    request.buffer = &downloadBuffer;
    request.progress = &revocationProgress;
    download = FetchInBackground(request);
    revocationFetch = download != nullptr;
}

void LoaderHost::CheckRevocation() {
    if (!revocationFetch || AtomicReadFloat(&revocationProgress) != 1.0f || stopped)
        return;
    EndDownload();  // read once per completed download
    revocationProgress = 0.0f;
    if (downloadBuffer.size < _dword(_MD5_DIGEST_SIZE))
        return;
    // The digest of the held bytes, so the file matched against the list is the one that was
    // loaded.
    const Md5Digest digest = heldFile.Digest();
    WString text;
    if (digest.IsZero() || !FindRevokedDigest(downloadBuffer.data, downloadBuffer.size, digest, text))
        return;
    PrintLine(u"[MC] Loader %ls is revoked", loaderPath.Text());
    if (text.IsEmpty()) {
        text = u"Illegle loader, contact ";
        text += deployment.supportAddress.Text();
    }
    message = text;
    // Stopping unloads the library and restarts the timer so that the loading screen shows the
    // message again.
    stopped = 1;
    Unload();
    if (hostWindow != nullptr)
        timerSet = SetTimer(hostWindow, _LOADING_TIMER, _LOADING_TIMER_PERIOD, nullptr) != 0;
}

void LoaderHost::TrackInput() {
    HWND focus = GetFocus();
    // WM_ACTIVATE is forwarded only on a change: wParam 1 when focus reaches the host window, 0
    // when it leaves.
    if (focus == hostWindow) {
        if (hasInput != 1) {
            hasInput = 1;
            Forward(WM_ACTIVATE, 1, 0);
        }
        return;
    }
    if (focus != nullptr && IsChild(focus, hostWindow))
        return;
    if (hasInput) {
        hasInput = 0;
        Forward(WM_ACTIVATE, 0, 0);
    }
    // In the background the game needs fewer frames.
    SleepEx(topWindow != nullptr && IsIconic(topWindow) ? 100 : 10, TRUE);
}

void LoaderHost::Tick() {
    const _dword now = GetTickCount();
    // The first tick after construction or Shutdown passes 0; later ticks pass the unsigned
    // difference, which survives the counter's wrap.
    const _dword elapsed = ticked ? now - lastTick : 0;
    lastTick = now;
    ticked = true;
    statistics.Pump();
    if (update != nullptr && created && !stopped) {
        TrackInput();
        // A non-zero result asks for a frame. The first frame kills the loading timer and, through
        // the test below, stops the loading screen.
        if (update(hostWindow, int(elapsed)) != 0) {
            if (!rendering) {
                rendering = 1;
                if (hostWindow != nullptr)
                    KillTimer(hostWindow, _LOADING_TIMER);
                timerSet = false;
                PrintLine(u"[MC] Loader renders its first frame");
            }
            render(hostWindow);
        }
    }
    CheckRevocation();
    if (!rendering || stopped)
        PaintScreen(elapsed);
}

void LoaderHost::PaintScreen(_dword elapsed) {
    if (hostWindow == nullptr)
        return;
    screen.Advance(elapsed);
    const float progress = AtomicReadFloat(&downloadProgress);
    // The message shows once a download is complete but nothing is loaded (a refused check or
    // load), or after a stop. Prepare sets progress to 1.0 for a file already present, so a
    // refusal of that file shows too.
    const bool showMessage = (module == nullptr && progress == 1.0f) || stopped;
    screen.Paint(hostWindow, progress, showMessage, message);
}

int LoaderHost::Forward(UINT windowMessage, WPARAM wparam, LPARAM lparam) {
    if (!rendering || stopped || messageEntry == nullptr)
        return 0;
    return messageEntry(hostWindow, windowMessage, wparam, lparam);
}

int LoaderHost::ForwardReceived(UINT windowMessage, WPARAM wparam, LPARAM lparam) {
    if (!rendering || stopped || messageEntry == nullptr)
        return 0;
    if (!SentFromThisThread())
        return 0;  // another thread's or program's: its parameters mean nothing here
    // The hook noted a posted private message as it was taken off the queue, just before dispatch;
    // an equal message, wParam and lParam identify it. Clearing the note keeps it from dropping a
    // later sent message with the same values.
    if (windowMessage >= WM_USER) {
        // Without the hook no posted message can be told apart: private ones stay here.
        if (sPostedHook == nullptr)
            return 0;
        if (sPosted.noted && sPosted.message == windowMessage && sPosted.wparam == wparam && sPosted.lparam == lparam) {
            sPosted.noted = false;
            PrintLine(u"[MC] Posted message %u not passed to the loader", unsigned(windowMessage));
            return 0;
        }
    }
    return Forward(windowMessage, wparam, lparam);
}

// Order matters: destroy runs while the module is mapped, the entry pointers are cleared before
// FreeLibrary, and the file is released only after the module is freed.
void LoaderHost::Unload() {
    if (module == nullptr)
        return;
    if (destroy != nullptr)
        destroy(hostWindow);
    HMODULE unloaded = module;
    module = nullptr;
    created = false;
    create = nullptr;
    destroy = nullptr;
    setup = nullptr;
    update = nullptr;
    render = nullptr;
    messageEntry = nullptr;
    progressEntry = nullptr;
    Environment::Remove(ModuleGuardName(unloaded));
    FreeLibrary(unloaded);
    heldFile.Close();
    // Removing the hook also resets its note, so no stale note survives into a later start.
    if (sPostedHook != nullptr) {
        UnhookWindowsHookEx(sPostedHook);
        sPostedHook = nullptr;
        sPosted = PostedMessage();
    }
}

void LoaderHost::Shutdown() {
    Unload();
    screen.Release();
    EndDownload();
    if (loaderConnection != nullptr) {
        DestroyConnection(loaderConnection);
        loaderConnection = nullptr;
    }
    statistics.Close();
    if (hostWindow != nullptr && timerSet && IsWindow(hostWindow))
        KillTimer(hostWindow, _LOADING_TIMER);
    if (deleteAtExit) {
        SetFileAttributesW(WidePtr(loaderPath.Text()), FILE_ATTRIBUTE_NORMAL);
        FileSystem::DeleteFile(loaderPath);
    }
    // The inputs are cleared for another SetLoader and Prepare; applicationName,
    // animationResource, stallWindow and the deployment stay.
    hostWindow = nullptr;
    topWindow = nullptr;
    loaderAddress = u"";
    expectedDigest = u"";
    loaderPath = u"";
    installFolder = u"";
    reportAddress = u"";
    mirrors.Clear();
    gameParameters.Clear();
    lastTick = 0;
    ticked = false;
    rendering = 0;
    stopped = 0;
    hasInput = 0;
    timerSet = false;
    downloadProgress = 0.0f;
    revocationProgress = 0.0f;
    downloadBuffer.Reset();
    mirrorIndex = 0;
    firstPollTick = 0;
    polling = false;
    deleteAtExit = 0;
    message = u"";
}

} // namespace Volux
