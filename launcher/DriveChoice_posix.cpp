#include "launcher/DriveChoice.h"

namespace Volux {

namespace {

// No drive letters here: every root is missing and none can be made, so nothing qualifies.
bool NoRoot(void*, const char16_t*) { return false; }

_qword NoBytes(void*, const char16_t*) { return 0; }

const DriveServices _SYSTEM_DRIVES = {nullptr, NoRoot, NoRoot, NoRoot, NoBytes};

} // namespace

const DriveServices& SystemDrives() { return _SYSTEM_DRIVES; }

} // namespace Volux
