// Whether another program could change a file now: open it for writing, or delete it (which,
// when it works, the caller's test has already failed on). Windows only.
#pragma once

#include <windows.h>

namespace VoluxTest {

inline bool OthersCanChange(const char16_t* path) {
    const wchar_t* name = reinterpret_cast<const wchar_t*>(path);
    HANDLE writer = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
        return true;
    }
    return DeleteFileW(name) != FALSE;
}

} // namespace VoluxTest
