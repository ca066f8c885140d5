/*
 * Tests the launcher's install and uninstall steps against the real current-user registry and
 * profile folders, by comparing text snapshots taken before and after each step. SetUp finds the
 * shell folders from a scratch copy of the setup program, puts the install folder under
 * profile\volux, clears what an earlier run may have left and records the `before` snapshot. Start
 * then stands in for start-up: it makes the install folder, makes it current and fills the
 * launcher state's names. `RunInstallStep` and `RunTaskbarStep` get `RecordStart` in place of
 * process creation, so any hand-over to another process shows up as a command line in `gStarted`.
 * Most tests end by uninstalling and expecting `Snapshot` to equal `before` again. TearDown
 * restores the previous current folder before cleaning up.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/Process.h"
#include "Platform/Registry.h"
#include "Platform/WideText_win32.h"
#include "Support/DirectoryLink.h"
#include "Support/LogCapture.h"
#include "launcher/CommandLine.h"
#include "launcher/Install.h"
#include "launcher/InstallMarker.h"
// After windows.h: it takes back the DeleteFile macro.
#include "Platform/File.h"
#include "Support/ScratchFolder.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// One text names the uninstall entry, the Run value and every shortcut file, and `RemoveLeftovers`
// deletes by these same names.
const char16_t* const _TITLE = u"Volux Install Test";
// Serves as app, file and resource name; the install folder is profile\volux\voluxinstalltest and
// `Installed` appends "voluxinstalltest.exe" to it.
const char16_t* const _APP = u"voluxinstalltest";
// The key under SOFTWARE\Classes that the install registers; the links tried in the first test use
// it as their scheme.
const char16_t* const _PROTOCOL = u"voluxinstalltest";

// Three bytes per UTF-16 unit covers any unit, because a surrogate pair needs four bytes and gets
// six; the extra byte leaves room for a terminator before the string is cut to the length
// WideToUtf8 reports.
std::string Utf8(const std::u16string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    int length = 0;
    WideToUtf8(&out[0], int(out.size()), text.c_str(), -1, &length);
    out.resize(size_t(length));
    return out;
}

// Every value below a key, sub-keys depth first: "key\name = type:data" lines.
void DumpKey(HKEY root, const std::wstring& path, std::string& out) {
    HKEY key;
    // A key that cannot be opened adds nothing, so a missing key and one removed by uninstall give
    // the same text.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    // One "[path]" header per key comes before its values, so a key with no values still shows in
    // the snapshot.
    out += "[" + Utf8(std::u16string(path.begin(), path.end())) + "]\n";
    for (DWORD i = 0;; i++) {
        wchar_t name[512];
        // The name and data sizes are reset on every pass because RegEnumValueW writes the actual
        // lengths back into them.
        DWORD nameLength = 512, type = 0, size = 4096;
        BYTE data[4096];
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        // Only REG_DWORD is printed as a number; every other type is read as UTF-16 of size / 2
        // units, so a 10-byte value becomes five units.
        std::string text = type == REG_DWORD ? std::to_string(*reinterpret_cast<DWORD*>(data))
                                             : Utf8(std::u16string(reinterpret_cast<char16_t*>(data), size / 2));
        // The line carries the type number, so the same text stored as REG_SZ (1) and as
        // REG_EXPAND_SZ (2) still compares unequal.
        out += Utf8(std::u16string(name, name + nameLength)) + " = " + std::to_string(type) + ":" + text + "\n";
    }
    // Child names are gathered and the key closed before recursing, so each level has its handle
    // open only while it lists its own key.
    std::vector<std::wstring> children;
    for (DWORD i = 0;; i++) {
        wchar_t name[512];
        // Reset on every pass, since RegEnumKeyExW overwrites it with the name's length.
        DWORD nameLength = 512;
        if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        children.push_back(name);
    }
    RegCloseKey(key);
    // Depth first: each child's whole tree is written before the next child, with paths joined by
    // a backslash.
    for (const std::wstring& child : children)
        DumpKey(root, path + L"\\" + child, out);
}

// The folder tree under root, one "relative\" line per folder.
void ListFolders(const WString& root, const WString& relative, std::string& out) {
    std::vector<std::u16string> names;
    // The callback gets the names vector through the context pointer and collects every subfolder
    // name before any recursion happens.
    FileSystem::ListDirectories(
        root,
        [](const char16_t* name, void* context, void*) {
            static_cast<std::vector<std::u16string>*>(context)->push_back(name);
        },
        &names, nullptr);
    for (const std::u16string& name : names) {
        // `shown` is the display path, starting at the caller's "~\volux", so the snapshot does
        // not depend on where the profile lies.
        const WString shown = Format(u"%ls\\%ls", relative.Text(), name.c_str());
        out += Utf8(std::u16string(shown.Text())) + "\\\n";
        // Recurses with the real path for listing and the display path for output; a folder with
        // no subfolders adds only its own line.
        ListFolders(Format(u"%ls\\%ls", root.Text(), name.c_str()), shown, out);
    }
}

// The shortcuts in the folder.
void ListLinks(const WString& folder, std::string& out) {
    // Both the output and the folder's text have to reach the capture-less callback, so they
    // travel together through the one context pointer.
    struct Walk {
        std::string* out;
        const WString* folder;
    } walk{&out, &folder};
    FileSystem::Walk(
        folder, false,
        [](const char16_t* name, void* context, void*) {
            Walk* w = static_cast<Walk*>(context);
            // A match anywhere in the name counts, and FindText returns a negative value when the
            // text is absent.
            if (Text::FindText(name, u".lnk", false) >= 0)
                *w->out += Utf8(std::u16string(w->folder->Text())) + "\\" + Utf8(name) + "\n";
        },
        &walk, nullptr);
}

// The current user's keys the launcher touches, the profile's folders and the shell folders'
// files, as one text.
std::string Snapshot(const InstallPlace& place) {
    std::string out;
    // The whole Uninstall tree is dumped, other programs' entries included; they cancel out
    // because every comparison is between two snapshots of one run.
    DumpKey(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", out);
    DumpKey(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", out);
    // Dumps only the test protocol's key, not all of SOFTWARE\Classes.
    DumpKey(HKEY_CURRENT_USER, std::wstring(L"SOFTWARE\\Classes\\") + WidePtr(_PROTOCOL), out);
    // The profile's own folders and what lies under the launcher's data folder; the rest of the
    // profile belongs to others (under Wine some of its folders are the host's home).
    ListFolders(Format(u"%ls\\volux", place.profile.Text()), WString(u"~\\volux"), out);
    // The volux folder's own line is added separately, so a volux folder left without subfolders
    // still differs from none.
    out += FileSystem::IsDirectory(Format(u"%ls\\volux", place.profile.Text())) ? "~\\volux\\\n" : "";
    ListLinks(place.startMenu, out);
    ListLinks(place.desktop, out);
    // The Quick Launch folder SetUp creates is listed whether or not it holds a link.
    ListLinks(Format(u"%ls\\Microsoft\\Internet Explorer\\Quick Launch", place.appData.Text()), out);
    return out;
}

// Fields stay empty when their getter fails, and `read` is true only once the shortcut file
// loaded.
struct Link {
    std::u16string target, arguments, workingFolder, icon;
    bool read = false;
};

// Needs COM to be initialised on this thread, which SetUp does with CoInitialize.
Link ReadLink(const WString& path) {
    Link link;
    IShellLinkW* shell = nullptr;
    // If the shell link object cannot be made, the empty link with `read` false is returned.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&shell))))
        return link;
    IPersistFile* file = nullptr;
    // One buffer serves all four getters; each result is copied out before the next call
    // overwrites it.
    wchar_t text[MAX_PATH * 2];
    int icon = 0;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
        SUCCEEDED(file->Load(WidePtr(path.Text()), STGM_READ))) {
        link.read = true;
        // SLGP_RAWPATH asks for the stored path without expanding environment strings, so the
        // target compares directly with `Installed()`.
        if (SUCCEEDED(shell->GetPath(text, MAX_PATH * 2, nullptr, SLGP_RAWPATH)))
            link.target = EnginePtr(text);
        if (SUCCEEDED(shell->GetArguments(text, MAX_PATH * 2)))
            link.arguments = EnginePtr(text);
        if (SUCCEEDED(shell->GetWorkingDirectory(text, MAX_PATH * 2)))
            link.workingFolder = EnginePtr(text);
        // The icon index is read but not kept; only the icon's path is checked.
        if (SUCCEEDED(shell->GetIconLocation(text, MAX_PATH * 2, &icon)))
            link.icon = EnginePtr(text);
    }
    // `file` is only set when QueryInterface succeeded, so it is released only then, while `shell`
    // is always released.
    if (file != nullptr)
        file->Release();
    shell->Release();
    return link;
}

// Returns "<absent>" when the key or value is missing, which keeps it apart from a value that
// exists and is empty, such as "URL Protocol".
std::u16string RegistryText(const WString& keyName, const char16_t* value) {
    RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ);
    WString text;
    if (!key.Open(keyName) || !key.GetText(value, text))
        return u"<absent>";
    return text.Text();
}

// Splits with CommandLineToArgvW, the shell's own rules, so quoting is checked as the launched
// program will see its arguments.
std::vector<std::u16string> SplitArguments(const std::u16string& line) {
    int count = 0;
    std::vector<std::u16string> words;
    LPWSTR* argv = CommandLineToArgvW(WidePtr(line.c_str()), &count);
    for (int i = 0; argv != nullptr && i < count; i++)
        words.push_back(EnginePtr(argv[i]));
    if (argv != nullptr)
        LocalFree(argv);
    return words;
}

// Command lines handed to `RecordStart` by the install step; SetUp clears it before each test.
std::vector<std::u16string> gStarted;
// Stands in for starting a process: it records the command line and returns true so the caller
// goes on as if the start worked.
bool RecordStart(const char16_t* commandLine, const char16_t*) {
    gStarted.push_back(commandLine);
    return true;
}

class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        // COM is needed by `ReadLink`; TearDown uninitialises it.
        CoInitialize(nullptr);
        ASSERT_TRUE(scratch.IsReady());
        // Kept because `Start` changes the current folder into the install folder, which TearDown
        // leaves before deleting it.
        previousFolder = FileSystem::CurrentDirectory();
        // The fake setup program's content is checked later in the installed copy and in the
        // temporary copy.
        ASSERT_TRUE(scratch.Put(u"Downloads\\starfall setup.exe", "MZ the launcher"));
        // The shell folders come from the setup's path; the four checks below stop the test early
        // if any one is empty.
        place = SystemInstallPlace(scratch.At(u"Downloads\\starfall setup.exe"));
        ASSERT_FALSE(place.profile.IsEmpty());
        ASSERT_FALSE(place.startMenu.IsEmpty());
        ASSERT_FALSE(place.desktop.IsEmpty());
        ASSERT_FALSE(place.appData.IsEmpty());
        // The install folder is set here rather than taken from the system, so every test works in
        // profile\volux\voluxinstalltest.
        place.installFolder = Format(u"%ls\\volux\\%ls", place.profile.Text(), _APP);
        // Windows has the Quick Launch folder in every profile; a fresh Wine prefix does not.
        FileSystem::CreateDirectories(QuickLaunchFolder());
        // Run before the snapshot, so what an earlier failed test left is not taken as the
        // starting state.
        RemoveLeftovers();
        before = Snapshot(place);
        gStarted.clear();
    }
    void TearDown() override {
        FileSystem::ChangeDirectory(previousFolder);
        RemoveLeftovers();
        CoUninitialize();
    }

    // As start-up leaves it: the install folder made and current, the scripts' settings.
    void Start(LauncherState& state) {
        FileSystem::CreateDirectories(place.installFolder);
        FileSystem::ChangeDirectory(place.installFolder);
        state.title = _TITLE;
        state.appName = _APP;
        state.fileName = _APP;
        state.resName = _APP;
        state.urlProtocol = _PROTOCOL;
    }
    void InstallEverything() {
        LauncherState state;
        Start(state);
        // Asks for the uninstall entry and the Run value; shortcut flags 3 set both shortcut bits,
        // desktop and Quick Launch, as the flags test's table shows.
        state.installRequested = 1;
        state.appAutoStart = 1;
        state.shortcutFlags = 3;
        RunInstallStep(state, place, &RecordStart);
        RunTaskbarStep(state, place);
        // A quit state of 0 means the install leaves the launcher running.
        EXPECT_EQ(state.quitState, 0);
    }
    WString QuickLaunchFolder() const {
        return Format(u"%ls\\Microsoft\\Internet Explorer\\Quick Launch", place.appData.Text());
    }
    // What a failed test may have left, so the next one starts from the same state.
    void RemoveLeftovers() {
        // Deletes only the names the install writes, so other entries under Uninstall and Classes
        // are untouched.
        RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER,
                                Format(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%ls", _TITLE));
        RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER, Format(u"SOFTWARE\\Classes\\%ls", _PROTOCOL));
        // Only the test's value is deleted from the Run key; the key itself holds other programs'
        // values.
        RegistryKey run(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
        if (run.Open(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
            run.DeleteValue(_TITLE);
        for (const WString& folder : {place.startMenu, place.desktop, QuickLaunchFolder()})
            FileSystem::DeleteFile(Format(u"%ls\\%ls.lnk", folder.Text(), _TITLE));
        FileSystem::RemoveDirectoryTree(place.installFolder);
        // The volux folder goes only if empty, so anything else kept under it survives.
        FileSystem::RemoveEmptyDirectory(Format(u"%ls\\volux", place.profile.Text()));
    }
    // The path where the install puts its copy of the setup program.
    WString Installed() const { return Format(u"%ls\\%ls.exe", place.installFolder.Text(), _APP); }

    // Collects the launcher's trace and error text, which tests search for expected lines.
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder scratch;
    WString previousFolder;
    InstallPlace place;
    // The snapshot taken in SetUp that most tests expect to see again after uninstalling.
    std::string before;
};

TEST_F(InstallTest, SetUpWritesEveryRegistrationAndLinkAsItReadsBack) {
    InstallEverything();
    const WString installed = Installed();
    // The install copies the setup program and leaves the one in Downloads as it was.
    EXPECT_EQ(scratch.Get(u"Downloads\\starfall setup.exe"), "MZ the launcher");
    ByteBuffer copy;
    ASSERT_TRUE(FileSystem::ReadFile(installed, copy));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(copy.data), copy.size), "MZ the launcher");
    // No ".new" file may be left beside the installed program once the install is done.
    EXPECT_FALSE(FileSystem::IsFile(installed + u".new"));

    // The program's path in double quotes, as it appears in the registered command lines.
    const std::u16string quoted = std::u16string(u"\"") + installed.Text() + u"\"";
    const WString entry = Format(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%ls", _TITLE);
    EXPECT_EQ(RegistryText(entry, u"DisplayName"), _TITLE);
    EXPECT_EQ(RegistryText(entry, u"UninstallString"), quoted + u" /uninstall");
    EXPECT_EQ(RegistryText(entry, u"DisplayIcon"), quoted);
    EXPECT_EQ(RegistryText(entry, u"InstallLocation"), std::u16string(place.installFolder.Text()));
    EXPECT_EQ(RegistryText(entry, u"DisplayVersion"), u"1.0");
    // Each of these must exist; their texts are not checked.
    for (const char16_t* value : {u"Publisher", u"Contact", u"URLInfoAbout", u"HelpLink"})
        EXPECT_NE(RegistryText(entry, value), u"<absent>") << Narrow(std::u16string(value));
    RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ);
    _dword flag = 0;
    ASSERT_TRUE(key.Open(entry));
    // GetDword must succeed and the value must be 1; a missing value fails the check as well.
    EXPECT_TRUE(key.GetDword(u"NoModify", flag) && flag == 1);
    EXPECT_TRUE(key.GetDword(u"NoRepair", flag) && flag == 1);
    // The Run value is the quoted path followed by a single space, with no switches.
    EXPECT_EQ(RegistryText(WString(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"), _TITLE), quoted + u" ");

    // The protocol command, filled in as the shell fills "%1" and split as the program splits
    // its command line: the link stays one argument after the marker, whatever it holds.
    const WString protocol = Format(u"SOFTWARE\\Classes\\%ls", _PROTOCOL);
    // "URL Protocol" exists with an empty text, which differs from "<absent>".
    EXPECT_EQ(RegistryText(protocol, u"URL Protocol"), u"");
    EXPECT_EQ(RegistryText(protocol + u"\\shell", u""), u"open");
    const std::u16string command = RegistryText(protocol + u"\\shell\\open\\command", u"");
    // A plain link, one that looks like switches, and one carrying an encoded quote and space;
    // none may break out of its argument.
    for (const std::u16string link : {u"voluxinstalltest://server/7", u"voluxinstalltest:/uninstall /copy x",
                                      u"voluxinstalltest:%22%20/delete"}) {
        std::u16string filled = command;
        // Only the first "%1" is replaced, as the shell does for a one-argument command.
        filled.replace(filled.find(u"%1"), 2, link);
        const std::vector<std::u16string> words = SplitArguments(filled);
        // Exactly three words: the program, the marker and the link.
        ASSERT_EQ(words.size(), 3u) << Narrow(link);
        EXPECT_EQ(words[0], std::u16string(installed.Text()));
        EXPECT_EQ(words[1], _LINK_MARKER);
        EXPECT_EQ(words[2], link);
        // The launcher's own split must agree: the switches part is just the quoted program, so a
        // "/uninstall" inside the link is never taken as a switch.
        const StartCommand start = SplitStartCommand(filled.c_str(), false);
        EXPECT_EQ(std::u16string(start.switches.Text()), quoted);
        EXPECT_EQ(std::u16string(start.link.Text()), link);
    }

    const Link links[] = {ReadLink(Format(u"%ls\\%ls.lnk", place.startMenu.Text(), _TITLE)),
                          ReadLink(Format(u"%ls\\%ls.lnk", place.desktop.Text(), _TITLE)),
                          ReadLink(Format(u"%ls\\Microsoft\\Internet Explorer\\Quick Launch\\%ls.lnk",
                                          place.appData.Text(), _TITLE))};
    for (const Link& link : links) {
        // The error log is printed on failure, since a shortcut that will not load is most likely
        // explained there.
        ASSERT_TRUE(link.read) << Narrow(log.error);
        EXPECT_EQ(link.target, std::u16string(installed.Text()));
        EXPECT_EQ(link.arguments, u"");
        EXPECT_EQ(link.workingFolder, std::u16string(place.installFolder.Text()));
        EXPECT_EQ(link.icon, std::u16string(installed.Text()));
    }
    const InstallMarker marker = ReadInstallMarker(place.installFolder);
    // The marker says the install made the folder for itself, which lets uninstall remove the
    // folder whole.
    EXPECT_TRUE(marker.present && marker.wholeFolder);

    // Running the installed program itself again changes nothing it has not switched on.
    const std::string afterSetUp = Snapshot(place);
    LauncherState again;
    Start(again);
    // The installed program runs with no install or uninstall request, so the step should only
    // recognise where it is running.
    place.runningPath = installed;
    RunInstallStep(again, place, &RecordStart);
    EXPECT_EQ(Snapshot(place), afterSetUp);
    // Running from the install folder starts no other process.
    EXPECT_TRUE(gStarted.empty());

    LauncherState removal;
    Start(removal);
    removal.uninstallRequested = 1;
    // The uninstall runs from Downloads so this test leaves nothing registered; its result is not
    // checked here.
    place.runningPath = scratch.At(u"Downloads\\starfall setup.exe");
    RunInstallStep(removal, place, &RecordStart);
}

TEST_F(InstallTest, UninstallFromElsewhereLeavesNothingBehind) {
    InstallEverything();
    // The install has to change the snapshot, or the equality at the end would prove nothing.
    ASSERT_NE(Snapshot(place), before);
    LauncherState state;
    Start(state);
    state.uninstallRequested = 1;
    RunInstallStep(state, place, &RecordStart);
    // Quit state 2 follows every uninstall in these tests.
    EXPECT_EQ(state.quitState, 2);
    // Running from outside the install folder needs no copy, so nothing is started.
    EXPECT_TRUE(gStarted.empty());
    EXPECT_NE(log.trace.find(u"[MC] Deleting folder: "), std::u16string::npos);
    EXPECT_EQ(Snapshot(place), before);
    // The program that did it is where it was.
    EXPECT_EQ(scratch.Get(u"Downloads\\starfall setup.exe"), "MZ the launcher");
}

TEST_F(InstallTest, UninstallFromTheInstallFolderHandsOverToATemporaryCopy) {
    InstallEverything();
    LauncherState state;
    Start(state);
    state.uninstallRequested = 1;
    // As the shell may spell it: the case of a path does not matter to the system.
    WString spelled = Installed();
    spelled.ToLower();
    place.runningPath = spelled;
    RunInstallStep(state, place, &RecordStart);
    EXPECT_EQ(state.quitState, 2);
    // Exactly one process is handed the work: the temporary copy with "/uninstall".
    ASSERT_EQ(gStarted.size(), 1u);
    const std::vector<std::u16string> words = SplitArguments(gStarted[0]);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], u"/uninstall");
    EXPECT_NE(log.trace.find(u"[MC] Start process: " + gStarted[0]), std::u16string::npos);
    const WString copy(words[0].c_str());
    // The copy must lie in the place's temporary folder, outside what it is about to delete.
    EXPECT_TRUE(Text::StartsWith(copy, place.temporary, false)) << Narrow(words[0]);
    EXPECT_TRUE(FileSystem::SameContent(copy, Installed()));
    // Nothing is removed yet: the copy does that.
    EXPECT_TRUE(FileSystem::IsFile(Installed()));

    // The second run plays the copy: same request, running path set to the copy.
    LauncherState copyRun;
    Start(copyRun);
    copyRun.uninstallRequested = 1;
    place.runningPath = copy;
    RunInstallStep(copyRun, place, &RecordStart);
    EXPECT_EQ(copyRun.quitState, 2);
    // The copy is removed here by the test, since nothing else deletes it.
    FileSystem::DeleteFile(copy);
    EXPECT_EQ(Snapshot(place), before);
}

// `before` was taken before `Start` made the install folder, so the equality shows that the
// uninstall removed that empty folder.
TEST_F(InstallTest, UninstallWithNothingInstalledTakesOnlyTheFolderStartUpMade) {
    LauncherState state;
    Start(state);
    state.uninstallRequested = 1;
    RunInstallStep(state, place, &RecordStart);
    EXPECT_EQ(state.quitState, 2);
    EXPECT_EQ(Snapshot(place), before);
}

TEST_F(InstallTest, AFolderThatHeldFilesKeepsThemAndAnotherProgramsKeysStay) {
    // The player's folder with files of its own, and a protocol, uninstall entry and Run value
    // of the same names that another program owns.
    FileSystem::CreateDirectories(place.installFolder);
    // A file the install did not make, which the uninstall has to keep.
    ASSERT_TRUE(FileSystem::WriteFile(place.installFolder + u"\\notes.txt", "mine", 4));
    const WString protocol = Format(u"SOFTWARE\\Classes\\%ls", _PROTOCOL);
    const WString entry = Format(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%ls", _TITLE);
    const WString runKey(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    {
        RegistryKey key(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
        ASSERT_TRUE(key.Create(protocol + u"\\shell\\open\\command"));
        ASSERT_TRUE(key.SetText(u"", u"\"C:\\Other\\other.exe\" \"%1\""));
        RegistryKey other(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
        ASSERT_TRUE(other.Create(entry));
        ASSERT_TRUE(other.SetText(u"UninstallString", u"\"C:\\Other\\other.exe\" /remove"));
        RegistryKey run(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
        ASSERT_TRUE(run.Create(runKey));
        ASSERT_TRUE(run.SetText(_TITLE, u"\"C:\\Other\\other.exe\""));
    }
    // `theirs` is the state the uninstall has to return to: the other program's keys and the
    // folder holding notes.txt.
    const std::string theirs = Snapshot(place);
    InstallEverything();
    // The install overwrites none of the other program's values and adds neither "URL Protocol"
    // nor "DisplayName".
    EXPECT_EQ(RegistryText(protocol + u"\\shell\\open\\command", u""), u"\"C:\\Other\\other.exe\" \"%1\"");
    EXPECT_EQ(RegistryText(protocol, u"URL Protocol"), u"<absent>");
    EXPECT_EQ(RegistryText(entry, u"UninstallString"), u"\"C:\\Other\\other.exe\" /remove");
    EXPECT_EQ(RegistryText(entry, u"DisplayName"), u"<absent>");
    EXPECT_EQ(RegistryText(runKey, _TITLE), u"\"C:\\Other\\other.exe\"");

    LauncherState state;
    Start(state);
    state.uninstallRequested = 1;
    RunInstallStep(state, place, &RecordStart);
    // Uninstall takes only its own program and values; the folder with notes.txt and the foreign
    // keys stay in the snapshot.
    EXPECT_EQ(Snapshot(place), theirs);
    ByteBuffer notes;
    EXPECT_TRUE(FileSystem::ReadFile(place.installFolder + u"\\notes.txt", notes));
    EXPECT_FALSE(FileSystem::IsFile(Installed()));

    // Removed by hand so the test can check that it returns to `before`; the current folder is
    // moved out of the install folder first so that folder can go.
    RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER, protocol);
    RegistryKey::DeleteTree(RegistryKey::_CURRENT_USER, entry);
    RegistryKey run(RegistryKey::_CURRENT_USER, RegistryKey::_READ_WRITE);
    if (run.Open(runKey))
        run.DeleteValue(_TITLE);
    FileSystem::ChangeDirectory(previousFolder);
    FileSystem::RemoveDirectoryTree(place.installFolder);
    FileSystem::RemoveEmptyDirectory(Format(u"%ls\\volux", place.profile.Text()));
    EXPECT_EQ(Snapshot(place), before);
}

TEST_F(InstallTest, ShortcutFlagsChooseTheLinks) {
    struct FlagCase {
        int flags;
        bool desktop;
        bool quickLaunch;
    };
    // Bits beyond the two known ones are ignored.
    const FlagCase cases[] = {{0, false, false}, {1, true, false}, {2, false, true},
                              {3, true, true},   {4, false, false}, {-1, true, true}};
    const WString desktop = Format(u"%ls\\%ls.lnk", place.desktop.Text(), _TITLE);
    const WString quickLaunch =
        Format(u"%ls\\Microsoft\\Internet Explorer\\Quick Launch\\%ls.lnk", place.appData.Text(), _TITLE);
    for (const FlagCase& row : cases) {
        LauncherState state;
        Start(state);
        // An empty protocol keeps the protocol key out of these runs.
        state.urlProtocol = u"";
        state.shortcutFlags = row.flags;
        // No install request: the shortcuts are made, but the check below requires that no
        // uninstall entry exists.
        RunInstallStep(state, place, &RecordStart);
        RunTaskbarStep(state, place);
        EXPECT_EQ(FileSystem::IsFile(desktop), row.desktop) << row.flags;
        EXPECT_EQ(FileSystem::IsFile(quickLaunch), row.quickLaunch) << row.flags;
        // No uninstall entry without the request.
        EXPECT_FALSE(RegistryKey::Exists(
            RegistryKey::_CURRENT_USER, RegistryKey::_READ,
            Format(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%ls", _TITLE)));
        // Each row ends with an uninstall, so the next row starts from `before`.
        LauncherState removal;
        Start(removal);
        removal.uninstallRequested = 1;
        RunInstallStep(removal, place, &RecordStart);
        EXPECT_EQ(Snapshot(place), before) << row.flags;
    }
}

TEST_F(InstallTest, TitlesThatCannotNameAKeyRegisterNothing) {
    // Too long for a key name: it would set the Run value and then fail on the entry.
    const std::u16string overlong(300, u'x');
    // Empty, with a backslash or slash, "..", a colon, control characters and overlong: each has
    // to be refused before anything is written.
    for (const char16_t* title : {u"", u"a\\b", u"a/b", u"..", u"x:y", u"tab\there", u"line\nbreak", overlong.c_str()}) {
        LauncherState state;
        Start(state);
        state.title = title;
        state.urlProtocol = u"";
        state.installRequested = 1;
        state.appAutoStart = 1;
        state.shortcutFlags = 3;
        // Cleared so each title's check looks only at its own run's errors.
        log.Clear();
        RunInstallStep(state, place, &RecordStart);
        RunTaskbarStep(state, place);
        EXPECT_NE(log.error.find(u"cannot name an uninstall entry"), std::u16string::npos) << Narrow(std::u16string(title));
        LauncherState removal;
        Start(removal);
        removal.title = title;
        removal.uninstallRequested = 1;
        RunInstallStep(removal, place, &RecordStart);
        // The uninstall under the same title returns to `before`, which shows the install left no
        // Run value or shortcuts either.
        EXPECT_EQ(Snapshot(place), before) << Narrow(std::u16string(title));
    }
}

TEST_F(InstallTest, AnEmptyShellFolderAsInstallFolderStays) {
    // Shell folders stand in scratch folders here: an empty desktop or Start menu is still the
    // system's, marker or none.
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"Desktop")));
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"Start Menu")));
    place.desktop = scratch.At(u"Desktop");
    place.startMenu = scratch.At(u"Start Menu");
    for (const WString& folder : {place.desktop, place.startMenu}) {
        // The install folder is the shell folder itself, and `Start` makes it current.
        place.installFolder = folder;
        LauncherState state;
        Start(state);
        state.uninstallRequested = 1;
        RunInstallStep(state, place, &RecordStart);
        EXPECT_EQ(state.quitState, 2);
        // The shell folder is kept even though the uninstall asked to remove the install folder.
        EXPECT_TRUE(FileSystem::IsDirectory(folder)) << Narrow(std::u16string(folder.Text()));
    }
}

TEST_F(InstallTest, AFileHeldOpenEndsTheDeletionInTimeAndASecondRunFinishes) {
    InstallEverything();
    // Opened with read sharing only, so the program file cannot be deleted while the handle is
    // held.
    const HANDLE held = CreateFileW(WidePtr(Installed().Text()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // A quit asked for while the deletion waits must still reach the message loop.
    PostQuitMessage(7);
    LauncherState state;
    Start(state);
    state.uninstallRequested = 1;
    const DWORD started = GetTickCount();
    RunInstallStep(state, place, &RecordStart);
    const DWORD took = GetTickCount() - started;
    CloseHandle(held);
    EXPECT_EQ(state.quitState, 2);
    // The step waited at least 9 seconds and gave up within 20 rather than hanging on the held
    // file.
    EXPECT_GE(took, 9000u);
    EXPECT_LT(took, 20000u);
    // The failed deletion is reported with an error line.
    EXPECT_NE(log.error.find(u"fail"), std::u16string::npos);
    MSG message;
    // The quit message is still queued with its code 7.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
    // The program is still there and still the install's.
    EXPECT_TRUE(FileSystem::IsFile(Installed()));
    // After the failed deletion the marker is still there, so a later uninstall still treats the
    // folder as the install's.
    EXPECT_TRUE(ReadInstallMarker(place.installFolder).present);

    LauncherState again;
    Start(again);
    again.uninstallRequested = 1;
    // With the handle closed, a second uninstall removes everything.
    RunInstallStep(again, place, &RecordStart);
    EXPECT_EQ(Snapshot(place), before);
}

TEST_F(InstallTest, AnInstallFolderReachedThroughALinkIntoAShellFolderKeepsIt) {
    // The desktop stands in a scratch folder, and a link to the scratch folder leads into it
    // under another name.
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"Desktop")));
    place.desktop = scratch.At(u"Desktop");
    const WString link = scratch.At(u"elsewhere");
    // Skipped where a folder link cannot be made.
    if (!VoluxTest::MakeDirectoryLink(link, scratch.path))
        GTEST_SKIP() << "no folder links here";
    // Through the link this is the same folder as `place.desktop`, reached under another path.
    place.installFolder = scratch.At(u"elsewhere\\Desktop");
    // An install found the desktop empty and took it whole; the player's file came later.
    LauncherState state;
    Start(state);
    // A run with no request writes a marker; Start had just made the folder, so the marker claims
    // it whole.
    RunInstallStep(state, place, &RecordStart);
    ASSERT_TRUE(ReadInstallMarker(place.installFolder).wholeFolder);
    ASSERT_TRUE(scratch.Put(u"Desktop\\mine.txt", "mine"));

    LauncherState removal;
    Start(removal);
    removal.uninstallRequested = 1;
    RunInstallStep(removal, place, &RecordStart);
    // The file added later survives, and the desktop folder stays although the marker claimed it
    // whole.
    EXPECT_EQ(scratch.Get(u"Desktop\\mine.txt"), "mine");
    EXPECT_TRUE(FileSystem::IsDirectory(scratch.At(u"Desktop")));
    // Leaves the linked folder before the link is removed.
    FileSystem::ChangeDirectory(previousFolder);
    VoluxTest::RemoveDirectoryLink(link);
}

} // namespace
} // namespace Volux
