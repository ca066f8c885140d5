// The game's parameters: what a game page hands over in its form named "param" (the loader
// library's address and digest, the space it needs, the "param…" values for the game) and
// what startLoader gives. Plain functions over plain data; the wait in the main window's loop
// drives them.
#pragma once

#include "Common/Array.h"
#include "Common/Base.h"
#include "Common/WString.h"

namespace Volux {

struct NamedText {
    WString name;
    WString value;
};

// What the game's parameters give the loader.
struct GameInputs {
    Array<NamedText> parameters;  // handed to the loader plug-in
    WString reportAddress;        // "tickurl": download events are reported there
    Array<WString> mirrors;       // "cdnip", split at "|"
};

// The value of the first pair with the name, or null.
const WString* FindNamedValue(const Array<NamedText>& pairs, const char16_t* name);

// Form fields beyond this many are not read.
constexpr _dword _MAX_FORM_PAIRS = 256;

// Adds one parameter: a value "key=value" is split at its first "="; any other value is
// stored under fieldName, or, with no field name (the texts of startLoader), is itself the
// name with an empty value. "tickurl" (exact) sets the report address, "cdnip" the mirrors.
void AddGameParameter(GameInputs& inputs, const WString& fieldName, const WString& value);

// The pairs of "name\nvalue\n" text as the page document gives them; a name without its value
// line is dropped.
Array<NamedText> ParseFormFields(const WString& text);

// Where the loader library comes from, read from the form's fields.
struct LoaderChoice {
    bool local = false;  // the scripts' loader file is used; else the address and digest
    WString address;     // "local:\<file>" or the "liburl" value
    WString digest;      // "libmd5", empty for a local file
    int neededMegabytes = 0;  // "size", or the application's size when that is 0
    GameInputs inputs;        // the fields whose names start with "param"
};

// True when there are two or more pairs and both "libmd5" and "liburl" are non-empty.
bool ChooseLoader(const Array<NamedText>& fields, const WString& loaderFile, bool loaderFileExists, int appSize,
                  LoaderChoice& choice);

enum ParameterTimeout {
    _TIMEOUT_NOT_YET,
    _TIMEOUT_RELOAD,   // reload the page
    _TIMEOUT_GIVE_UP,  // a frame page: stop waiting for it
};

// The wait's clock: timerStart 0 = not started (it starts now); after more than timeout
// milliseconds it is reset and the page is reloaded, or given up when it is a frame page.
ParameterTimeout CheckParameterTimeout(_dword& timerStart, _dword now, int timeout, bool framePage);

} // namespace Volux
