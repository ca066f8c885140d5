#include "launcher/BrowserCookies.h"

#include <windows.h>
#include <wininet.h>

#include "Common/Log.h"
#include "Common/Memory.h"

namespace Volux {

namespace {

// A cookie text longer than this is not read: no host sets that much.
constexpr DWORD _MAX_COOKIE_CHARACTERS = 64 * 1024;

int CookieCount(const WString& cookies) {
    if (cookies.IsEmpty())
        return 0;
    int count = 1;
    for (const char16_t* c = cookies.Text(); *c != 0; c++)
        count += *c == u';' ? 1 : 0;
    return count;
}

// One read of the store into a buffer of `characters`; size receives the characters needed
// when the buffer is too small.
bool ReadInto(const char16_t* address, WString& cookies, DWORD characters, DWORD& size) {
    char16_t* buffer = static_cast<char16_t*>(MemAlloc(size_t(characters) * sizeof(char16_t)));
    if (buffer == nullptr)
        return false;
    buffer[0] = 0;
    size = characters;
    const bool read = InternetGetCookieExW(reinterpret_cast<const wchar_t*>(address), nullptr,
                                           reinterpret_cast<wchar_t*>(buffer), &size, INTERNET_COOKIE_HTTPONLY,
                                           nullptr) != FALSE;
    if (read) {
        buffer[characters - 1] = 0;
        cookies = WString(buffer);
    }
    // Kept past the free: MemFree may touch the thread's last error.
    const DWORD error = GetLastError();
    MemFree(buffer);
    SetLastError(error);
    return read;
}

} // namespace

WString ReadBrowserCookies(const char16_t* address) {
    WString cookies;
    DWORD size = 0;
    bool read = ReadInto(address, cookies, 1024, size);
    // The first read tells the size when the buffer was too small (in bytes on some systems,
    // so the larger reading is taken as characters).
    if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0 && size <= _MAX_COOKIE_CHARACTERS)
        read = ReadInto(address, cookies, size + 1, size);
    if (!read) {
        const DWORD error = GetLastError();
        if (error != ERROR_NO_MORE_ITEMS)
            PrintLine(u"[MC] No cookies of %ls, error %u", NonNull(address), unsigned(error));
        return WString();
    }
    PrintLine(u"[MC] Got cookies of %ls: %d cookies, %d characters", NonNull(address), CookieCount(cookies),
              cookies.Length());
    return cookies;
}

} // namespace Volux
