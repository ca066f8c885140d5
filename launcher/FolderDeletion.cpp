#include "launcher/FolderDeletion.h"

#include "Common/Log.h"
#include "Platform/File.h"
#include "Platform/Thread.h"

namespace Volux {

namespace {

// A short rest between tries, so a locked file does not cost a whole core for ten seconds.
constexpr _dword _RETRY_PAUSE_MS = 20;

} // namespace

bool DeleteCurrentFolder(_dword timeoutMs, BetweenTries betweenTries, void* user) {
    const WString folder = FileSystem::CurrentDirectory();
    const WString temporary = FileSystem::TemporaryFolder();
    FileSystem::CreateDirectories(temporary);
    FileSystem::ChangeDirectory(temporary);
    PrintLine(u"[MC] Deleting folder: %ls", folder.Text());
    const _qword started = PerformanceCounter();
    for (;;) {
        FileSystem::RemoveDirectoryTree(folder);
        if (!FileSystem::IsDirectory(folder))
            return true;
        if (ElapsedMilliseconds(started, PerformanceCounter()) >= double(timeoutMs)) {
            PrintBoth(u"[MC] Delete folder %ls fail", folder.Text());
            return false;
        }
        if (betweenTries != nullptr)
            betweenTries(user);
        SleepAlertable(_RETRY_PAUSE_MS);
    }
}

} // namespace Volux
