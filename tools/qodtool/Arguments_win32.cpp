#include "Arguments.h"

#include <windows.h>

#include <shellapi.h>

using namespace Volux;

// The wide command line: argv went through the ANSI code page, which cannot hold every name.
Array<WString> CommandArguments(int, char**) {
    Array<WString> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return args;
    for (int i = 1; i < count; i++)
        args.Append(WString(reinterpret_cast<const char16_t*>(wide[i])));
    LocalFree(wide);
    return args;
}
