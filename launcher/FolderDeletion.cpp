/*
 * Deletes the folder the launcher runs in. It first moves into the temporary folder, because the
 * current folder cannot be removed, then keeps removing the tree until it is gone or the time runs
 * out.
 */
#include "launcher/FolderDeletion.h"

#include "Common/Log.h"
#include "Platform/File.h"

namespace Volux {

bool DeleteCurrentFolder(_dword timeoutMs, BetweenTries betweenTries, void* user) {
    const WString folder = FileSystem::CurrentDirectory();
    const WString temporary = FileSystem::TemporaryFolder();
    FileSystem::CreateDirectories(temporary);
    FileSystem::ChangeDirectory(temporary);
    PrintLine(u"[MC] Deleting folder: %ls", folder.Text());
    const bool gone = RetryFor(
        timeoutMs,
        [&]() {
            FileSystem::RemoveDirectoryTree(folder);
            // Success means the folder no longer exists, whatever the removal call reported, so a
            // partial removal is simply tried again.
            return !FileSystem::IsDirectory(folder);
        },
        betweenTries, user);
    if (!gone)
        PrintBoth(u"[MC] Delete folder %ls fail", folder.Text());
    return gone;
}

} // namespace Volux
