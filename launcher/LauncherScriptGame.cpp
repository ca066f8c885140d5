// _launcher functions for start-up, files and state: what the scripts ask of the launcher
// before any window is shown.
#include "Common/ByteBuffer.h"
#include "Common/Log.h"
#include "Common/StringReader.h"
#include "Platform/Environment.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/SystemInfo.h"
#include "Script/ScriptRegistration.h"
#include "launcher/Install.h"
#include "launcher/InstallFolder.h"
#include "launcher/LauncherScript.h"
#include "launcher/LoaderFile.h"
#include "launcher/PreloadPack.h"
#include "launcher/ReportChannel.h"
#include "launcher/ScriptFunctions.h"
#include "ui/FrameWindow.h"

namespace Volux {

namespace {

// An INI file read by getIniValue is a settings file, never this large.
constexpr _dword _MAX_INI_BYTES = 1u << 20;
// startLoader takes up to nine game parameters after the file.
constexpr int _MAX_LOADER_PARAMETERS = 9;

// Every script function below that calls this tests the result for null first and then only
// returns, so a call made before the launcher state exists changes nothing.
LauncherState* State() { return LauncherState::Instance(); }

// A null text goes through NonNull first. Only spaces are trimmed, so tabs or line breaks around a
// path stay in it.
WString Trimmed(const char16_t* text) {
    WString result(NonNull(text));
    result.Trim(u" ");
    return result;
}

// The value of key in [section] of an INI text; names compare without case, as the system's
// own INI reader does. Empty when absent.
WString FindIniValue(const WString& text, const char16_t* section, const char16_t* key) {
    // The reader takes a length in bytes, two per UTF-16 unit: a text of 5 characters is attached
    // as 10 bytes.
    StringReader reader;
    if (!reader.Attach(text.Text(), _dword(text.Length() * sizeof(char16_t)), false))
        return WString();
    WString line;
    bool inSection = false;
    const char16_t* blanks = u" \t\r\n";
    // Lines are read in order and the first matching key wins. inSection starts false, so keys
    // above the first header are never found, whatever section is asked for.
    while (reader.ReadLine(line)) {
        line.Trim(blanks);
        // Only ';' marks a comment, and only at the start of the trimmed line. Other lines without
        // '=' are skipped further down.
        if (line.IsEmpty() || line[0] == u';')
            continue;
        // Each header sets inSection again. A header with another name ends the section, and a
        // repeated header of the same name reopens it, so its keys are searched too.
        if (line[0] == u'[') {
            WString name(line.Text() + 1);
            name.TrimRightChar(u']');
            name.Trim(blanks);
            inSection = name.Compare(section, false) == 0;
            continue;
        }
        // The split is at the first '=', so the value may hold more: "url = a=b" gives name "url"
        // and value "a=b".
        int equals = WStringPtr(line.Text()).FindText(u"=");
        if (!inSection || equals < 0)
            continue;
        WString name(line.Text(), equals);
        name.Trim(blanks);
        if (name.Compare(key, false) != 0)
            continue;
        // Quotes and any trailing ';' text stay part of the value; only blanks at its ends are
        // removed.
        WString value(line.Text() + equals + 1);
        value.Trim(blanks);
        return value;
    }
    // A missing key and a key with an empty value both give the empty string.
    return WString();
}

} // namespace

// Only the flag is raised here; nothing is stopped within this call.
int ScriptAbort(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        state->abortRequested = 1;
    return scripts.ReturnNothing();
}

// The mode changes to a web game whether or not SetIfStored accepts the address argument.
int ScriptStartGame(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        state->mcType = _MODE_WEB_GAME;
        SetIfStored(state->gameURL, StoredArgText(scripts, 0));
    }
    return scripts.ReturnNothing();
}

int ScriptSetLoader(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        SetLoaderFile(*state, ArgText(scripts, 0), scripts.GetArgBool(1));
    return scripts.ReturnNothing();
}

int ScriptStartLoader(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* file = ArgText(scripts, 0);
    // An empty file name leaves everything as it was, including the mode.
    if (state == nullptr || file[0] == 0)
        return scripts.ReturnNothing();
    state->mcType = _MODE_LOADER_GAME;
    // The parameter list is cleared only after the file is started, and it is rebuilt on every
    // call.
    StartLoaderFile(*state, file);
    state->loaderParameters.Clear();
    // Arguments 1 to 9 are read, and empty ones are skipped, so the rest close up: "a", "", "b"
    // gives the list a, b.
    for (int i = 1; i <= _MAX_LOADER_PARAMETERS; i++) {
        const char16_t* parameter = ArgText(scripts, i);
        if (parameter[0] != 0)
            state->loaderParameters.Append(WString(parameter));
    }
    return scripts.ReturnNothing();
}

int ScriptSetMinSize(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    // Without a main window the sizes are dropped, not kept for later. Their sign is not checked.
    if (state != nullptr && state->mainWindow != nullptr) {
        state->mainWindow->minWidth = scripts.GetArgInt32(0);
        state->mainWindow->minHeight = scripts.GetArgInt32(1);
    }
    return scripts.ReturnNothing();
}

int ScriptSetLoadingSize(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        // The sizes are stored even when there is no main window, unlike setMinSize.
        state->loadingWidth = scripts.GetArgInt32(0);
        state->loadingHeight = scripts.GetArgInt32(1);
    }
    return scripts.ReturnNothing();
}

int ScriptSetEnvironment(IScriptManager& scripts, ScriptObject*) {
    const char16_t* name = ArgText(scripts, 0);
    // The system refuses names with '=' after the first character; an empty name is no name.
    if (name[0] == 0 || WStringPtr(name + 1).FindText(u"=") >= 0)
        PrintBoth(u"[MC] Set environment refused for name \"%ls\"", name);
    else if (!Environment::Set(name, ArgText(scripts, 1)))
        PrintBoth(u"[MC] Set environment %ls fail", name);
    // A refusal or a failure is only logged; the script gets nothing back either way.
    return scripts.ReturnNothing();
}

int ScriptGetIniValue(IScriptManager& scripts, ScriptObject*) {
    const char16_t* file = ArgText(scripts, 0);
    // An empty file name gives the empty string without touching the disk.
    if (file[0] == 0)
        return scripts.ReturnString(u"");
    // A relative name is joined to the current directory, not to the program's folder, so the
    // result depends on the working directory.
    WString path = Path::IsAbsolutePath(file) ? WString(file) : Path::JoinPath(FileSystem::CurrentDirectory(), file);
    // The size is checked before anything is read: a huge file costs nothing.
    File ini;
    ByteBuffer bytes;
    // A file that fails to open, is over 1,048,576 bytes, or cannot be read in full gives the
    // empty string, the same as a missing key.
    if (!ini.Open(path, File::_READ) || ini.Size() > _MAX_INI_BYTES || !ini.ReadAll(bytes))
        return scripts.ReturnString(u"");
    StringReader reader;
    WString text;
    // The raw bytes become text through the reader; only then is the INI text parsed.
    if (!reader.Attach(bytes.data, _dword(bytes.size), false) || !reader.ReadRest(text))
        return scripts.ReturnString(u"");
    // Arguments 1 and 2 are the section and the key; both compare without case.
    WString value = FindIniValue(text, ArgText(scripts, 1), ArgText(scripts, 2));
    return scripts.ReturnString(value.Text());
}

int ScriptCopyTo(IScriptManager& scripts, ScriptObject*) {
    // A null from StoredArgText leaves the pending operation unchanged. copyTo and deleteFile
    // share one slot, so a later call of either replaces the earlier request.
    const char16_t* path = StoredArgText(scripts, 0);
    if (LauncherState* state = State(); state != nullptr && path != nullptr) {
        state->fileOperation = _FILE_COPY_PROGRAM;
        state->fileOperationPath = Trimmed(path);
    }
    return scripts.ReturnNothing();
}

int ScriptDeleteFile(IScriptManager& scripts, ScriptObject*) {
    const char16_t* path = StoredArgText(scripts, 0);
    if (LauncherState* state = State(); state != nullptr && path != nullptr) {
        state->fileOperation = _FILE_DELETE;
        state->fileOperationPath = Trimmed(path);
    }
    return scripts.ReturnNothing();
}

int ScriptCheckMC(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* url = ArgText(scripts, 0);
    const char16_t* digestUrl = ArgText(scripts, 1);
    // Both addresses must be given; otherwise the earlier pair stays in force.
    if (state != nullptr && IsGivenText(url) && IsGivenText(digestUrl)) {
        state->upgradeURL = url;
        state->upgradeDigestURL = digestUrl;
    }
    return scripts.ReturnNothing();
}

int ScriptDownload(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* url = ArgText(scripts, 0);
    if (state == nullptr || !IsGivenText(url))
        return scripts.ReturnNothing();
    // A program that registered its key is installed already: nothing to fetch.
    const char16_t* registryKey = ArgText(scripts, 2);
    // Only the current user's keys are looked at, and argument 2 is the key path.
    if (!RegistryKey::Exists(RegistryKey::_CURRENT_USER, RegistryKey::_READ, registryKey)) {
        state->hallURL = url;
        SetIfStored(state->hallName, StoredArgText(scripts, 1));
    }
    return scripts.ReturnNothing();
}

int ScriptInstallPreloadPack(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    if (state == nullptr)
        return scripts.ReturnBool(false);
    // The install folder is built from the profile folder and the application name, and
    // useCurrentPath is passed on as a bool.
    WString installFolder = PlainInstallFolder(FileSystem::SpecialFolderPath(FileSystem::_PROFILE), state->appName,
                                               state->useCurrentPath != 0);
    // Arguments 0 and 1 go to InstallPreloadPack unchecked, and its result is the script's return
    // value.
    bool done = InstallPreloadPack(state->moduleFolder, installFolder, ArgText(scripts, 0), ArgText(scripts, 1));
    return scripts.ReturnBool(done);
}

int ScriptCleanCache(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    if (state == nullptr)
        return scripts.ReturnNothing();
    // With a confirmation frame the question does not block: the box is shown, the request is
    // marked pending, and the call returns before any answer.
    if (FrameWindow* box = state->frames[_FRAME_CONFIRMATION]) {
        // The box's own buttons answer; the prompt goes into its first label.
        if (box->labels.Count() > 0)
            box->labels[0].text = state->cleanCachePrompt;
        box->Show();
        state->pendingConfirmation = _CONFIRM_CLEAN_CACHE;
        return scripts.ReturnNothing();
    }
    // This stops a second call while a modal confirm is still open. It also returns when a box
    // shown earlier is still unanswered.
    if (state->pendingConfirmation == _CONFIRM_CLEAN_CACHE)
        return scripts.ReturnNothing();
    state->pendingConfirmation = _CONFIRM_CLEAN_CACHE;
    FrameWindow* gameFrame = state->frames[_FRAME_GAME];
    // The owner is the frame's attached window if there is one, else the frame's own window, else
    // none.
    HWND owner = gameFrame == nullptr ? nullptr
                 : gameFrame->attachedWindow != nullptr ? gameFrame->attachedWindow
                                                        : gameFrame->window;
    if (Confirm(owner, state->cleanCachePrompt, state->promptCaption))
        CleanGameCache(*state);
    // The pending mark is cleared whatever the answer was.
    state->pendingConfirmation = _CONFIRM_NOTHING;
    return scripts.ReturnNothing();
}

int ScriptCreateShortcut(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        // Argument 0 is not read. Flags of 0 become 1.
        int flags = scripts.GetArgInt32(1);
        state->shortcutFlags = flags != 0 ? flags : 1;
    }
    return scripts.ReturnNothing();
}

int ScriptInstallApp(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        state->installRequested = 1;
    return scripts.ReturnNothing();
}

int ScriptUninstallApp(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        state->uninstallRequested = 1;
    return scripts.ReturnNothing();
}

int ScriptGetMACAddress(IScriptManager& scripts, ScriptObject*) {
    WString address = SystemInfo::MacAddress();
    return scripts.ReturnString(address.Text());
}

int ScriptReportChannel(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* url = ArgText(scripts, 0);
    // The address must be given; SendReport's result is not looked at.
    if (state != nullptr && IsGivenText(url))
        SendReport(url);
    return scripts.ReturnNothing();
}

int ScriptCreateTencentClient(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    if (state == nullptr)
        return scripts.ReturnBool(false);
    // A refused argument (logged) is no reason to connect again with the one kept from before.
    const char16_t* argument = StoredArgText(scripts, 0);
    if (argument == nullptr)
        return scripts.ReturnBool(false);
    // The argument is kept before Create runs, so it stays stored even when the connection fails.
    state->platformClientArgument = argument;
    return scripts.ReturnBool(state->platformBridge.Create(argument));
}

int ScriptSetInfoServer(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* urlTemplate = ArgText(scripts, 0);
    if (state == nullptr || !IsGivenText(urlTemplate))
        return scripts.ReturnNothing();
    // All six fields are overwritten on every call. Unlike the template, which must be given, an
    // empty later argument clears the earlier value.
    InfoServerSettings& server = state->infoServer;
    server.urlTemplate = urlTemplate;
    server.idKey = ArgText(scripts, 1);
    server.altIdKey = ArgText(scripts, 2);
    server.errorKey = ArgText(scripts, 3);
    server.okValue = ArgText(scripts, 4);
    server.signTemplate = ArgText(scripts, 5);
    return scripts.ReturnNothing();
}

int ScriptSetupPlugin(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* url = ArgText(scripts, 0);
    // An empty address keeps the earlier plugin address.
    if (state != nullptr && IsGivenText(url))
        state->pluginURL = url;
    return scripts.ReturnNothing();
}

} // namespace Volux
