/*
 * Turns every argument after the program name, read as UTF-8, into an engine text.
 */
#include "Arguments.h"

#include "Common/Memory.h"
#include "Common/StringEncoding.h"

using namespace Volux;

// Arguments arrive as UTF-8 bytes.
Array<WString> CommandArguments(int argc, char** argv) {
    Array<WString> args;
    for (int i = 1; i < argc; i++) {
        char16_t* wide = Utf8ToWide(nullptr, 0, argv[i]);
        args.Append(WString(NonNull(wide)));
        // Freed only after the WString has been built from it.
        MemFree(wide);
    }
    return args;
}
