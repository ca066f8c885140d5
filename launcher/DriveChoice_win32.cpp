#include "launcher/DriveChoice.h"

#include "Platform/File.h"

namespace Volux {

namespace {

bool SystemRootExists(void*, const char16_t* root) { return FileSystem::IsDirectory(root); }

bool SystemCreateRoot(void*, const char16_t* root) { return FileSystem::CreateDirectories(root); }

// Only an empty folder is removed, so a root that filled up while it was measured is left alone.
bool SystemRemoveRoot(void*, const char16_t* root) { return FileSystem::RemoveEmptyDirectory(root); }

_qword SystemFreeBytes(void*, const char16_t* root) { return FileSystem::FreeSpace(root); }

const DriveServices _SYSTEM_DRIVES = {nullptr, SystemRootExists, SystemCreateRoot, SystemRemoveRoot, SystemFreeBytes};

} // namespace

const DriveServices& SystemDrives() { return _SYSTEM_DRIVES; }

} // namespace Volux
