#include "launcher/InstallMarker.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "launcher/InstallFolder.h"

namespace Volux {

namespace {

WString MarkerPath(const char16_t* folder) { return Format(u"%ls\\%ls", NonNull(folder), _INSTALL_MARKER); }

struct EntryScan {
    const Array<WString>* allowed;
    bool foreign;
};

bool IsAllowed(const Array<WString>& names, const char16_t* name) {
    for (_dword i = 0; i < names.Count(); i++) {
        if (names[i].Compare(name, !FileSystem::NamesIgnoreCase()) == 0)
            return true;
    }
    return Text::Compare(name, _INSTALL_MARKER, !FileSystem::NamesIgnoreCase()) == 0;
}

void ScanEntry(const char16_t* name, void* context, void*) {
    EntryScan* scan = static_cast<EntryScan*>(context);
    if (!IsAllowed(*scan->allowed, name))
        scan->foreign = true;
}

// The path as compared: full, with '\' separators and no trailing separator.
WString ComparablePath(const char16_t* path) {
    WString text(NonNull(path));
    text.ReplaceAll(u"/", u"\\");
    text.TrimRight(u"\\");
    if (FileSystem::NamesIgnoreCase())
        text.ToLower();
    return text;
}

// True when inner is outer or lies below it.
bool IsSameOrBelow(const WString& inner, const WString& outer) {
    if (outer.IsEmpty() || !inner.StartsWith(outer))
        return false;
    return inner.Length() == outer.Length() || inner[outer.Length()] == u'\\';
}

void DeleteUnlessMarker(const char16_t* name, void* folder, void*) {
    if (Text::Compare(name, _INSTALL_MARKER, !FileSystem::NamesIgnoreCase()) != 0)
        FileSystem::DeleteFile(Format(u"%ls\\%ls", static_cast<const char16_t*>(folder), name));
}

void RemoveSubfolder(const char16_t* name, void* folder, void*) {
    FileSystem::RemoveDirectoryTree(Format(u"%ls\\%ls", static_cast<const char16_t*>(folder), name));
}

} // namespace

InstallMarker ReadInstallMarker(const char16_t* folder) {
    InstallMarker marker;
    ByteBuffer bytes;
    const WString path = MarkerPath(folder);
    File file;
    if (!file.Open(path, File::_READ) || file.Size() > _qword(_MAX_INSTALL_MARKER_BYTES) || !file.ReadAll(bytes))
        return marker;
    // UTF-16 units as written, like install.inf.
    if (bytes.size % 2 != 0)
        return marker;
    WString text(reinterpret_cast<const char16_t*>(bytes.data), int(bytes.size / 2));
    if (Text::Length(text.Text()) != int(bytes.size / 2))
        return marker;  // a NUL inside
    Array<WString> lines;
    int start = 0;
    for (int i = 0; i <= text.Length(); i++) {
        if (i == text.Length() || text[i] == u'\n') {
            WString line = text.Substring(start, i - start);
            line.TrimRight(u"\r");
            if (!line.IsEmpty())
                lines.Append(line);
            start = i + 1;
        }
    }
    // The second line names the folder the marker was written in: a marker copied into
    // another folder says nothing about that folder's files.
    if (lines.Count() < 2 || ComparablePath(lines[1]) != ComparablePath(folder))
        return marker;
    if (lines[0] == u"whole") {
        marker.wholeFolder = true;
    } else if (lines[0] != u"files") {
        return marker;
    }
    for (_dword i = 2; i < lines.Count(); i++) {
        // Only names inside the folder: a path in the marker never sends a deletion elsewhere.
        if (!IsPlainName(lines[i]))
            return InstallMarker();
        marker.files.Append(lines[i]);
    }
    marker.present = true;
    return marker;
}

namespace {

bool WriteMarker(const char16_t* folder, bool whole, const Array<WString>& names) {
    WString text = Format(u"%ls\r\n%ls\r\n", whole ? u"whole" : u"files", NonNull(folder));
    for (_dword i = 0; i < names.Count(); i++)
        text += names[i] + u"\r\n";
    if (!FileSystem::ReplaceFile(MarkerPath(folder), text.Text(), _dword(text.Length()) * 2)) {
        PrintBoth(u"[MC] Write install marker in %ls fail", NonNull(folder));
        return false;
    }
    PrintLine(u"[MC] Install marker written in %ls (%ls)", NonNull(folder), whole ? u"whole" : u"files");
    return true;
}

} // namespace

bool MarkInstall(const char16_t* folder, const Array<WString>& addedNames) {
    if (ReadInstallMarker(folder).present)
        return true;
    EntryScan scan{&addedNames, false};
    FileSystem::Walk(folder, false, &ScanEntry, &scan, nullptr);
    FileSystem::ListDirectories(folder, &ScanEntry, &scan, nullptr);
    return WriteMarker(folder, !scan.foreign, scan.foreign ? addedNames : Array<WString>());
}

bool IsRemovableFolder(const char16_t* folder, const Array<WString>& keptFolders) {
    if (NonNull(folder)[0] == 0 || FileSystem::IsVolumeRoot(folder))
        return false;
    const WString path = ComparablePath(folder);
    for (_dword i = 0; i < keptFolders.Count(); i++) {
        if (IsSameOrBelow(ComparablePath(keptFolders[i]), path))
            return false;
    }
    return true;
}

bool RemoveInstalledFiles(const char16_t* folder, const Array<WString>& keptFolders, RemoveTree removeTree,
                          void* user) {
    const InstallMarker marker = ReadInstallMarker(folder);
    if (!marker.present) {
        PrintBoth(u"[MC] %ls has no install marker; its files are kept", NonNull(folder));
        return false;
    }
    const bool removable = IsRemovableFolder(folder, keptFolders);
    if (marker.wholeFolder && !removable) {
        PrintBoth(u"[MC] %ls is not a folder uninstalling may remove; its files are kept", NonNull(folder));
        return false;
    }
    if (marker.wholeFolder) {
        // Everything but the marker goes first: a removal cut short (the program killed, a file
        // held open) leaves a folder that still says whose it is, and a second run finishes.
        FileSystem::Walk(folder, false, &DeleteUnlessMarker, const_cast<char16_t*>(NonNull(folder)), nullptr);
        FileSystem::ListDirectories(folder, &RemoveSubfolder, const_cast<char16_t*>(NonNull(folder)), nullptr);
        if (removeTree(folder, user))
            return true;
        // The tree removal may have taken the marker before it gave up.
        if (FileSystem::IsDirectory(folder) && !ReadInstallMarker(folder).present)
            WriteMarker(folder, true, Array<WString>());
        return false;
    }
    bool removed = true;
    for (_dword i = 0; i < marker.files.Count(); i++) {
        const WString path = Format(u"%ls\\%ls", NonNull(folder), marker.files[i].Text());
        if (FileSystem::IsFile(path)) {
            FileSystem::SetReadOnly(path, false);
            removed = FileSystem::DeleteFile(path) && removed;
        }
    }
    if (removed)
        removed = FileSystem::DeleteFile(MarkerPath(folder));
    // Whatever was there before stays, so the folder goes only when nothing is left in it, and
    // never when it is one the system keeps.
    if (removable)
        FileSystem::RemoveEmptyDirectory(folder);
    return removed;
}

} // namespace Volux

namespace Volux {

bool IsEntryName(const char16_t* name) {
    name = NonNull(name);
    // A registry key name holds at most 255 characters; a longer title would register halfway.
    if (!IsPlainName(name) || Text::Length(name) > 255)
        return false;
    for (const char16_t* at = name; *at != 0; at++) {
        if (*at < 0x20 || Text::FindChar(u"<>:\"/\\|?*", *at) >= 0)
            return false;
    }
    return true;
}

} // namespace Volux
