// What uninstalling may remove. Installing writes a marker into the install folder that says
// whether the folder was the launcher's own from the start or already held other files, and
// in that case which files the install added; uninstalling removes a folder only on the
// marker's word, and never one the system or the player keeps other things under.
#pragma once

#include "Common/Array.h"
#include "Common/WString.h"

namespace Volux {

constexpr const char16_t* _INSTALL_MARKER = u"volux-install.mark";
// A marker longer than this was not written by an install.
constexpr int _MAX_INSTALL_MARKER_BYTES = 64 * 1024;

struct InstallMarker {
    bool present = false;
    bool wholeFolder = false;  // the folder was empty when the install made it its own
    Array<WString> files;      // plain names the install added, when it was not
};

// Reads the marker of the folder; absent, unreadable, malformed or written for another folder
// (a marker copied from elsewhere) reads as not present.
InstallMarker ReadInstallMarker(const char16_t* folder);
// Writes the marker unless the folder has one: the whole folder when it holds nothing but the
// given names, else those names. False (logged) when it cannot be written.
bool MarkInstall(const char16_t* folder, const Array<WString>& addedNames);

// True when the folder may be removed as a whole: not a drive or share root, and neither one
// of the kept folders nor a folder that holds one (the profile, the shell folders, the
// launcher's own data folder). Case is ignored where the system ignores it.
bool IsRemovableFolder(const char16_t* folder, const Array<WString>& keptFolders);

// Removes what the marker allows from the folder: nothing without a marker (logged); the
// listed files otherwise, then the folder itself when it is removable and whole (through
// removeTree, the folder deletion with its retries) or left empty. A whole folder that is not
// removable keeps everything (logged); one of listed files loses only them. True when
// everything the marker names is gone; otherwise the marker stays, so a second run finishes.
using RemoveTree = bool (*)(const char16_t* folder, void* user);
bool RemoveInstalledFiles(const char16_t* folder, const Array<WString>& keptFolders, RemoveTree removeTree,
                          void* user);

} // namespace Volux

namespace Volux {

// A name the install registers with the shell and the registry (the title names the uninstall
// entry, the Run value and the shortcuts; the protocol names its key): a plain file name
// without the characters file names refuse and without control characters, and short enough
// for a key name (255 characters). An empty name would name the parent key itself, every
// program's uninstall entry with it.
bool IsEntryName(const char16_t* name);

} // namespace Volux
