/*
 * Installs and removes the launcher for the current user, and checks the browser plug-ins.
 * SystemInstallPlace gathers the running path, the current folder and the shell folders.
 * RunInstallStep compares the running path with "<install folder>\<fileName>.exe" to choose a
 * branch. Outside the install folder, the program copies itself in and marks the install, then
 * writes the requested registrations: auto-start, the uninstall entry with its Start-menu
 * shortcut, the URL protocol and the desktop shortcut. With an uninstall request, a copy inside
 * the install folder starts a temporary copy, while a copy elsewhere removes the marked files,
 * data folders, registrations and shortcuts. Each registry item is written or removed only while
 * it is absent or its stored command names this program.
 */
#include "launcher/Install.h"

#include <windows.h>
#include <shellapi.h>

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/Shell.h"
#include "Platform/SystemInfo.h"
#include "Platform/WideText_win32.h"
#include "launcher/CacheCleaning.h"
#include "launcher/CommandLine.h"
#include "launcher/FolderDeletion.h"
#include "launcher/InstallFolder.h"
#include "launcher/InstallInf.h"
#include "launcher/InstallMarker.h"
#include "launcher/MessageLoop.h"
#include "launcher/PluginCheck.h"
#include "loader/Deployment.h"
// After windows.h: it takes back the DeleteFile macro.
#include "Platform/File.h"

namespace Volux {

namespace {

// Paths below the current user's root; the Uninstall and Run keys both lie under CurrentVersion.
constexpr const char16_t* _CURRENT_VERSION_KEY = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char16_t* _RUN_KEY = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char16_t* _QUICK_LAUNCH = u"Microsoft\\Internet Explorer\\Quick Launch";

// For example, install folder "C:\Users\a\volux\game" and fileName "play" give
// "C:\Users\a\volux\game\play.exe", the path every registration points to.
WString InstalledProgram(const LauncherState& state, const InstallPlace& place) {
    return Format(u"%ls\\%ls.exe", place.installFolder.Text(), state.fileName.Text());
}

// WriteUninstallEntry reaches the same key another way, by opening _CURRENT_VERSION_KEY and
// creating the relative "Uninstall\<title>".
WString UninstallKey(const char16_t* title) { return Format(u"%ls\\Uninstall\\%ls", _CURRENT_VERSION_KEY, title); }
WString ProtocolKey(const char16_t* protocol) { return Format(u"SOFTWARE\\Classes\\%ls", protocol); }
WString LinkPath(const char16_t* folder, const char16_t* name) { return Format(u"%ls\\%ls.lnk", folder, name); }
WString QuickLaunchLink(const InstallPlace& place, const char16_t* name) {
    return Format(u"%ls\\%ls\\%ls.lnk", place.appData.Text(), _QUICK_LAUNCH, name);
}
// The link the shell keeps in "User Pinned\TaskBar" for a pinned shortcut; if it exists,
// RunTaskbarStep sends no pin request and RemoveShortcuts unpins.
WString PinMarker(const InstallPlace& place, const char16_t* name) {
    return Format(u"%ls\\%ls\\User Pinned\\TaskBar\\%ls.lnk", place.appData.Text(), _QUICK_LAUNCH, name);
}

// The title names registry keys and shortcut files; one that cannot is refused once, logged.
bool UsableTitle(const LauncherState& state) {
    if (IsEntryName(state.title))
        return true;
    PrintBoth(u"[MC] Title \"%ls\" cannot name an uninstall entry or a shortcut; skipped", state.title.Text());
    return false;
}

// Both files must exist, so a missing installed copy counts as different and gets copied.
bool SameFile(const char16_t* a, const char16_t* b) {
    return FileSystem::IsFile(a) && FileSystem::IsFile(b) && FileSystem::SameContent(a, b);
}

// A failure is only logged; the step goes on with the next registration.
void MakeShortcut(const char16_t* target, const char16_t* workingFolder, const WString& link) {
    if (!Shell::CreateShortcut(target, u"", u"", workingFolder, target, link))
        PrintBoth(u"[MC] Create shortcut %ls fail", link.Text());
}

// A missing file is not an error; only a failed delete of an existing file is logged.
void RemoveFile(const WString& path) {
    if (FileSystem::IsFile(path) && !FileSystem::DeleteFile(path))
        PrintBoth(u"[MC] Delete %ls fail", path.Text());
}

// The uninstall command this program registers.
WString UninstallCommand(const WString& program) { return Process::QuoteArgument(program) + u" /uninstall"; }

// True when the title's uninstall entry is absent or is this program's: another program's
// entry of the same name is neither overwritten nor removed.
bool UninstallEntryIsOurs(const LauncherState& state, const WString& program) {
    // An entry that cannot be opened counts as free, so WriteUninstallEntry goes ahead.
    RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ);
    if (!key.Open(UninstallKey(state.title)))
        return true;
    WString command;
    // An entry without an UninstallString value counts as another program's.
    return key.GetText(u"UninstallString", command) && command == UninstallCommand(program);
}

// Likewise the auto-start value of the title.
bool AutoStartIsOurs(const LauncherState& state, const WString& program) {
    // A missing Run key or a missing value under the title counts as free.
    RegistryKey run(RegistryKey::_CURRENT_USER, RegistryKey::_READ);
    WString value;
    if (!run.Open(_RUN_KEY) || !run.GetText(state.title, value))
        return true;
    // The empty arguments match what RunInstallStep passes to Shell::SetAutoStart.
    return value == Shell::AutoStartText(program, u"");
}

void WriteUninstallEntry(const LauncherState& state, const WString& program, const InstallPlace& place) {
    // Ownership is checked through a read-only key before any key is opened for writing.
    if (!UninstallEntryIsOurs(state, program)) {
        PrintBoth(u"[MC] Uninstall entry %ls belongs to another program; left as it is", state.title.Text());
        return;
    }
    RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
    if (!key.Open(_CURRENT_VERSION_KEY) || !key.Create(Format(u"Uninstall\\%ls", state.title.Text()))) {
        PrintBoth(u"[MC] Create uninstall entry %ls fail", state.title.Text());
        return;
    }
    const Deployment& deployment = BuiltDeployment();
    const WString quoted = Process::QuoteArgument(program);
    struct TextValue {
        const char16_t* name;
        WString data;
    };
    // DisplayIcon takes the quoted program path; DisplayVersion is fixed text.
    const TextValue texts[] = {
        {u"DisplayName", state.title},
        {u"UninstallString", UninstallCommand(program)},
        {u"Publisher", deployment.publisher},
        {u"Contact", deployment.publisher},
        {u"URLInfoAbout", deployment.publisherAddress},
        {u"HelpLink", deployment.publisherAddress},
        {u"DisplayVersion", WString(u"1.0")},
        {u"InstallLocation", place.installFolder},
        {u"DisplayIcon", quoted},
    };
    for (const TextValue& value : texts)
        key.SetText(value.name, value.data);
    // With both set to 1, the system's program list offers only removal for this entry.
    key.SetDword(u"NoModify", 1);
    key.SetDword(u"NoRepair", 1);
}

void RegisterProtocol(const LauncherState& state, const WString& program) {
    // Same naming rule as the title: plain, at most 255 characters, and no characters that a file
    // name refuses.
    if (!IsEntryName(state.urlProtocol)) {
        PrintBoth(u"[MC] URL protocol \"%ls\" cannot name a key; skipped", state.urlProtocol.Text());
        return;
    }
    const WString keyName = ProtocolKey(state.urlProtocol);
    // Another program's protocol of the same name stays as it is.
    if (RegistryKey::Exists(RegistryKey::_CURRENT_USER, RegistryKey::_READ, keyName))
        return;
    RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
    if (!key.Create(keyName)) {
        PrintBoth(u"[MC] Create URL protocol %ls fail", state.urlProtocol.Text());
        return;
    }
    // The empty "URL Protocol" value is what lets the shell treat the key as a protocol handler.
    key.SetText(u"URL Protocol", u"");
    RegistryKey shell(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
    if (shell.Create(keyName + u"\\shell"))
        shell.SetText(u"", u"open");
    RegistryKey command(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
    if (command.Create(keyName + u"\\shell\\open\\command"))
        command.SetText(u"", ProtocolCommand(program));
    PrintLine(u"[MC] URL protocol %ls registered", state.urlProtocol.Text());
}

void DesktopShortcutStep(const LauncherState& state, const InstallPlace& place) {
    // Bit 0x1 of shortcutFlags asks for the desktop shortcut; UsableTitle logs an unusable title.
    if ((state.shortcutFlags & 0x1) == 0 || !UsableTitle(state))
        return;
    const WString target = InstalledProgram(state, place);
    // The working folder is resolved as PlainInstallFolder does (the current folder, install.inf's
    // folder or the default), not taken from place.installFolder.
    const WString workingFolder = PlainInstallFolder(place.profile, state.appName, state.useCurrentPath != 0);
    MakeShortcut(target, workingFolder, LinkPath(place.desktop, state.title));
}

// Matches RemoveTree for RemoveInstalledFiles, with the user pointer unused. The folder is made
// current before DeleteCurrentFolder runs, and pending messages are dispatched within the
// _FOLDER_DELETION_MS limit.
bool DeleteInstallFolder(const char16_t* folder, void*) {
    FileSystem::ChangeDirectory(folder);
    return DeleteCurrentFolder(_FOLDER_DELETION_MS, &DispatchOnePending, nullptr);
}

// The folders no removal may take or empty: the profile, the shell folders, the temporary
// folder and the launcher's own data folder.
Array<WString> KeptFolders(const InstallPlace& place) {
    // IsRemovableFolder refuses any folder that equals one of these or holds one, such as the
    // profile's parent.
    Array<WString> kept;
    const WString folders[] = {place.profile,      place.startMenu, place.desktop,
                               place.appData,      place.localAppData, place.temporary,
                               place.profile.IsEmpty() ? WString() : Format(u"%ls\\volux", place.profile.Text())};
    for (const WString& folder : folders) {
        if (!folder.IsEmpty())
            kept.Append(folder);
    }
    return kept;
}

// The profile's data folders that start-up made for this install: the default install folder
// with its install.inf (when it names this folder) and "<profile>\volux", each only when empty.
void RemoveDataFolders(const LauncherState& state, const InstallPlace& place) {
    // Without a profile, neither the default folder nor install.inf's path can be formed.
    if (place.profile.IsEmpty())
        return;
    // A name that is not plain becomes "", as in UsableAppName, so these paths match the ones
    // start-up used.
    const WString defaultFolder = DefaultInstallFolder(place.profile, IsPlainName(state.appName) ? state.appName.Text() : u"");
    const WString inf = InstallInfPath(place.profile, IsPlainName(state.appName) ? state.appName.Text() : u"");
    const WString named = ReadInstallInf(inf);
    // ReadInstallInf returns empty text once the named folder is gone, which after Uninstall's
    // removal makes the file deletable.
    if (FileSystem::IsFile(inf) && (named.IsEmpty() || named.Compare(place.installFolder, false) == 0))
        FileSystem::DeleteFile(inf);
    // Each folder goes only when empty; anything left in it keeps it.
    FileSystem::RemoveEmptyDirectory(defaultFolder);
    FileSystem::RemoveEmptyDirectory(Format(u"%ls\\volux", place.profile.Text()));
}

// Removes a registry item only while it still names this program: another program may have
// taken the name since.
void RemoveRegistrations(const LauncherState& state, const WString& program) {
    // Title-named items are touched only when the title could have named them.
    if (IsEntryName(state.title)) {
        if (UninstallEntryIsOurs(state, program))
            RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER, UninstallKey(state.title));
        RegistryKey run(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
        // Ownership is read through its own key before the value is deleted through the writable
        // one.
        if (AutoStartIsOurs(state, program) && run.Open(_RUN_KEY))
            run.DeleteValue(state.title);
    }
    if (IsEntryName(state.urlProtocol)) {
        const WString keyName = ProtocolKey(state.urlProtocol);
        RegistryKey command(RegistryKey::_CURRENT_USER, RegistryKey::_READ);
        WString registered;
        // The protocol tree goes only when its command matches this program's exactly.
        if (command.Open(keyName + u"\\shell\\open\\command") && command.GetText(u"", registered) &&
            registered == ProtocolCommand(program)) {
            // The read handle inside the tree is released before the tree is deleted.
            command.Close();
            RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER, keyName);
        }
    }
}

void RemoveShortcuts(const LauncherState& state, const InstallPlace& place) {
    if (!IsEntryName(state.title))
        return;
    RemoveFile(LinkPath(place.startMenu, state.title));
    RemoveFile(LinkPath(place.desktop, state.title));
    RemoveFile(QuickLaunchLink(place, state.title));
    const WString pin = PinMarker(place, state.title);
    // The shell is asked to unpin before the marker link is deleted; the request's result is not
    // checked.
    if (FileSystem::IsFile(pin)) {
        ShellExecuteW(nullptr, L"taskbarunpin", WidePtr(pin.Text()), nullptr, nullptr, SW_HIDE);
        RemoveFile(pin);
    }
}

// The folder's path as the system resolves it (links on the way followed, short names long);
// the path as given when it cannot be resolved.
WString ResolvedFolder(const WString& folder) {
    // No access rights are needed just to resolve the path, and FILE_FLAG_BACKUP_SEMANTICS is what
    // lets CreateFileW open a folder.
    const HANDLE handle = CreateFileW(WidePtr(folder.Text()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return folder;
    wchar_t path[MAX_PATH * 4];
    const DWORD capacity = DWORD(sizeof(path) / sizeof(path[0]));
    const DWORD length = GetFinalPathNameByHandleW(handle, path, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    // A result at or above the capacity is the size the path needs, so an overlong path falls back
    // to the text as given.
    if (length == 0 || length >= capacity)
        return folder;
    WString resolved(EnginePtr(path));
    // "\\?\UNC\srv\share" loses 8 characters and becomes "\\srv\share"; "\\?\C:\x" loses 4 and
    // becomes "C:\x".
    if (resolved.StartsWith(u"\\\\?\\UNC\\"))
        return WString(u"\\\\") + resolved.Substring(8);
    return resolved.StartsWith(u"\\\\?\\") ? resolved.Substring(4) : resolved;
}

// The kept folders, plus the install folder itself when a link on its way leads into one of
// them: the text of its path alone would not show it.
Array<WString> KeptFoldersFor(const InstallPlace& place) {
    // The comparison uses resolved paths, but the returned list holds the unresolved ones that
    // RemoveInstalledFiles compares as text.
    Array<WString> kept = KeptFolders(place);
    Array<WString> resolvedKept;
    for (_dword i = 0; i < kept.Count(); i++)
        resolvedKept.Append(ResolvedFolder(kept[i]));
    // An install folder that reaches a kept folder (for example, a junction to the profile), a
    // volume root or an empty path is added to the kept folders, so RemoveInstalledFiles refuses
    // to remove it.
    if (!IsRemovableFolder(ResolvedFolder(place.installFolder), resolvedKept))
        kept.Append(place.installFolder);
    return kept;
}

// Uninstall run from elsewhere: everything the install made goes.
void Uninstall(LauncherState& state, const InstallPlace& place, const WString& program) {
    PrintLine(u"[MC] Uninstall %ls from %ls", state.title.Text(), place.installFolder.Text());
    const Array<WString> kept = KeptFoldersFor(place);
    // Without an install marker, no file is removed; only the reason is logged.
    RemoveInstalledFiles(place.installFolder, kept, &DeleteInstallFolder, nullptr);
    // Start-up made the folder current (and made it, when it was missing): an empty one goes
    // even without a marker, since it holds nothing of anyone's.
    if (!place.temporary.IsEmpty())
        FileSystem::ChangeDirectory(place.temporary);
    // An empty shell folder or profile is still the system's.
    if (IsRemovableFolder(place.installFolder, kept))
        FileSystem::RemoveEmptyDirectory(place.installFolder);
    // Data folders come after the files, so the default folder can already be empty.
    RemoveDataFolders(state, place);
    RemoveRegistrations(state, program);
    RemoveShortcuts(state, place);
    // A temporary copy cannot delete itself; the system removes it at the next start.
    // Without administrator rights the system refuses, and the copy stays in the temporary folder.
    if (Text::StartsWith(place.runningPath, place.temporary, false) &&
        !MoveFileExW(WidePtr(place.runningPath.Text()), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        PrintBoth(u"[MC] Delete %ls at the next start fail", place.runningPath.Text());
    // Once the uninstall is done the launcher ends; the header gives this state as quitState 2.
    state.quitState = _QUIT_FRAME_CLOSED;
}

// Uninstall run from the install folder: a copy outside it does the work.
void StartUninstallCopy(LauncherState& state, const InstallPlace& place, ProcessStarter start) {
    // Set before the copy, so the launcher quits even when the copy fails.
    state.quitState = _QUIT_FRAME_CLOSED;
    WString copy = FileSystem::TemporaryName(place.temporary, u"volux-");
    // An empty name means no temporary name could be made.
    if (copy.IsEmpty() || !FileSystem::ReplaceWithCopy(place.runningPath, copy)) {
        PrintBoth(u"[MC] Copy for uninstall to %ls fail", copy.Text());
        if (!copy.IsEmpty())
            FileSystem::DeleteFile(copy);
        return;
    }
    // The copy lies in the temporary folder, so it does not match the installed path and takes
    // Uninstall's branch. Its running path starts with the temporary folder, so it is scheduled
    // for deletion at the next start.
    const WString command = Process::QuoteArgument(copy) + u" /uninstall";
    PrintLine(u"[MC] Start process: %ls", command.Text());
    if (!start(command, place.temporary))
        PrintBoth(u"[MC] Start process %ls fail", command.Text());
}

void CopyIntoInstallFolder(const LauncherState& state, const InstallPlace& place, const WString& program) {
    // An identical copy is not rewritten; a failed copy leaves the folder unmarked.
    if (!SameFile(place.runningPath, program) && !FileSystem::ReplaceWithCopy(place.runningPath, program)) {
        PrintBoth(u"[MC] Copy %ls to %ls fail", place.runningPath.Text(), program.Text());
        return;
    }
    // MarkInstall writes nothing when a marker exists. Otherwise it marks the whole folder if the
    // folder held only these names, or just these names if it held anything else.
    Array<WString> added;
    added.Append(Format(u"%ls.exe", state.fileName.Text()));
    MarkInstall(place.installFolder, added);
}

} // namespace

InstallPlace SystemInstallPlace(const char16_t* runningPath) {
    InstallPlace place;
    place.runningPath = runningPath;
    // Start-up has already made the install folder current, so the current directory is taken as
    // the install folder.
    place.installFolder = FileSystem::CurrentDirectory();
    place.profile = FileSystem::SpecialFolderPath(FileSystem::_PROFILE);
    place.startMenu = FileSystem::SpecialFolderPath(FileSystem::_START_MENU);
    place.desktop = FileSystem::SpecialFolderPath(FileSystem::_DESKTOP);
    place.appData = FileSystem::SpecialFolderPath(FileSystem::_APP_DATA);
    place.localAppData = FileSystem::SpecialFolderPath(FileSystem::_LOCAL_APP_DATA);
    place.temporary = FileSystem::TemporaryFolder();
    // For example, "C:\Temp\" becomes "C:\Temp", so the joined paths and the prefix test against
    // runningPath match.
    place.temporary.TrimRight(u"\\");
    return place;
}

WString ProtocolCommand(const char16_t* installedProgram) {
    return Process::QuoteArgument(installedProgram) + u" " + ProtocolCommandArguments();
}

void RunInstallStep(LauncherState& state, const InstallPlace& place, ProcessStarter start) {
    // The file name becomes "<name>.exe" in the install folder, so a separator or a dots-only name
    // would point outside it.
    if (!IsPlainName(state.fileName)) {
        PrintBoth(u"[MC] File name \"%ls\" cannot name the installed program; install step skipped",
                  state.fileName.Text());
        return;
    }
    const WString program = InstalledProgram(state, place);
    // Spelled as the system spells paths: "C:\Users" and "c:\users" are one folder on Windows,
    // and removing the folder the program runs from would only fail for ten seconds.
    const bool installed = place.runningPath.Compare(program, !FileSystem::NamesIgnoreCase()) == 0;
    // Both uninstall branches return before any registration is made.
    if (state.uninstallRequested) {
        if (installed)
            StartUninstallCopy(state, place, start);
        else
            Uninstall(state, place, program);
        return;
    }
    // The copy comes first, because every registration below points to the installed path.
    if (!installed)
        CopyIntoInstallFolder(state, place, program);
    const bool titled = IsEntryName(state.title);
    // Logs an unusable title once for these requests; the branches below simply skip it.
    if ((state.appAutoStart || state.installRequested) && !titled)
        UsableTitle(state);
    if (state.appAutoStart && titled) {
        // An auto-start value held by another program stays as it is.
        if (!AutoStartIsOurs(state, program))
            PrintBoth(u"[MC] Auto-start value %ls belongs to another program; left as it is", state.title.Text());
        else if (!Shell::SetAutoStart(program, u"", state.title))
            PrintBoth(u"[MC] Set auto-start %ls fail", state.title.Text());
    }
    if (state.installRequested && titled) {
        WriteUninstallEntry(state, program, place);
        // The Start-menu shortcut is made even when the uninstall entry was left unwritten.
        MakeShortcut(program, place.installFolder, LinkPath(place.startMenu, state.title));
    }
    // An empty protocol means none is wanted; an unusable name is logged inside.
    if (!state.urlProtocol.IsEmpty())
        RegisterProtocol(state, program);
    DesktopShortcutStep(state, place);
}

void RunTaskbarStep(const LauncherState& state, const InstallPlace& place) {
    // Bit 0x2 asks for the Quick Launch link. The step is skipped during uninstall, and the link
    // needs the same plain file name as the installed program.
    if ((state.shortcutFlags & 0x2) == 0 || state.uninstallRequested || !UsableTitle(state) ||
        !IsPlainName(state.fileName))
        return;
    const WString target = InstalledProgram(state, place);
    const WString workingFolder = PlainInstallFolder(place.profile, state.appName, state.useCurrentPath != 0);
    const WString link = QuickLaunchLink(place, state.title);
    MakeShortcut(target, workingFolder, link);
    _dword major = 0, minor = 0;
    // Version 6.1 to 6.3 covers Windows 7 to 8.1, the versions this step sends the taskbarpin
    // request on.
    const bool pinnable = SystemInfo::SystemVersion(major, minor) && major == 6 && minor >= 1 && minor <= 3;
    if (pinnable && !FileSystem::IsFile(PinMarker(place, state.title)))
        ShellExecuteW(nullptr, L"taskbarpin", WidePtr(link.Text()), nullptr, nullptr, SW_HIDE);
}

namespace {

// Matches keyExists for the plug-in check: _PLUGIN_CLASSES_ROOT maps to the classes root, and any
// other root maps to the current user.
bool ProbeKey(int root, const char16_t* subKey, void*) {
    return RegistryKey::Exists(root == _PLUGIN_CLASSES_ROOT ? RegistryKey::_CLASSES_ROOT : RegistryKey::_CURRENT_USER,
                               RegistryKey::_READ, subKey);
}

bool CheckOne(const char16_t* resource, bool activeX) {
    ByteBuffer reference;
    // The reference copy is loaded from this program's own module and unpacked in place; if either
    // step fails, the check runs without a reference.
    const bool carried = FileSystem::LoadResource(nullptr, resource, reference) && UnpackBuffer(reference);
    PluginCheckInput input;
    input.reference = carried ? &reference : nullptr;
    input.currentFolder = FileSystem::CurrentDirectory();
    input.localAppData = FileSystem::SpecialFolderPath(FileSystem::_LOCAL_APP_DATA);
    input.keyExists = &ProbeKey;
    // The NPAPI check also gets the deployment's npapiKey.
    return activeX ? ActiveXInstalled(input) : NpapiInstalled(input, BuiltDeployment().npapiKey);
}

} // namespace

bool BrowserPluginsInstalled() {
    // Both checks run even when the first fails, so the log line reports both plug-ins.
    const bool activeX = CheckOne(u"VOLUXGAMEOCX", true);
    const bool npapi = CheckOne(u"VOLUXGAMENPR", false);
    if (!activeX || !npapi)
        PrintLine(u"[MC] Browser plug-in missing: ActiveX %d, NPAPI %d", activeX ? 1 : 0, npapi ? 1 : 0);
    return activeX && npapi;
}

void CleanGameCache(const LauncherState& state) {
    // The profile is read again here, and the folder is resolved without install.inf when
    // useCurrentPath is set.
    const WString folder = PlainInstallFolder(FileSystem::SpecialFolderPath(FileSystem::_PROFILE), state.appName,
                                              state.useCurrentPath != 0);
    CleanCache(folder, state.resName, !state.loaderFile.IsEmpty());
}

} // namespace Volux
