// Puts a cookie into the system's cookie store, as a signed-in game page would leave it: the
// demo signs its player in this way, since Wine here renders no sign-in page.
//
//   set_cookie ADDRESS NAME VALUE [httponly]   a persistent cookie (it outlives this process)
//
// Exit code: 0 when the store took the cookie, 1 when it refused it, 2 on bad usage.
#include <windows.h>

#include <wininet.h>

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 4 || argc > 5 || (argc == 5 && std::wcscmp(argv[4], L"httponly") != 0)) {
        std::fwprintf(stderr, L"usage: set_cookie ADDRESS NAME VALUE [httponly]\n");
        return 2;
    }
    const std::wstring data = std::wstring(argv[3]) + L"; expires=Fri, 31-Dec-2049 23:59:59 GMT";
    const DWORD flags = argc == 5 ? INTERNET_COOKIE_HTTPONLY : 0;
    if (!InternetSetCookieExW(argv[1], argv[2], data.c_str(), flags, 0)) {
        std::fwprintf(stderr, L"set_cookie: refused, error %lu\n", GetLastError());
        return 1;
    }
    return 0;
}
