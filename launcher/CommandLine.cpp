#include "launcher/CommandLine.h"

namespace Volux {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Characters of the program word, read as the system's argument splitter reads the first
// word: up to the closing quote when it starts with one, else up to the first blank.
int ProgramWordLength(const char16_t* text) {
    int at = 0;
    if (text[0] == u'"') {
        at = 1;
        while (text[at] != 0 && text[at] != u'"')
            at++;
        return text[at] == u'"' ? at + 1 : at;
    }
    while (text[at] != 0 && !IsBlank(text[at]))
        at++;
    return at;
}

bool HasControlCharacter(const WString& text) {
    for (int i = 0; i < text.Length(); i++) {
        if (text[i] < 0x20 || text[i] == 0x7F)
            return true;
    }
    return false;
}

} // namespace

StartCommand SplitStartCommand(const char16_t* commandLine, bool cut) {
    StartCommand result;
    const char16_t* text = NonNull(commandLine);
    const int programLength = ProgramWordLength(text);
    int at = programLength;
    while (IsBlank(text[at]))
        at++;
    const int markerLength = Text::Length(_LINK_MARKER);
    const bool marked = Text::StartsWith(text + at, _LINK_MARKER) &&
                        (text[at + markerLength] == 0 || IsBlank(text[at + markerLength]));
    if (!marked) {
        result.switches = text;
        return result;
    }
    result.fromLink = true;
    result.switches = WString(text, programLength);
    WString link(text + at + markerLength);
    link.Trim(u" \t");
    if (link.Length() >= 2 && link[0] == u'"' && link[link.Length() - 1] == u'"')
        link = link.Substring(1, link.Length() - 2);
    else if (link.Length() >= 1 && link[0] == u'"')
        link = link.Substring(1);  // the closing quote was lost with the end of the line
    link.Trim(u" ");
    if (cut || link.Length() > _MAX_LINK_CHARS || HasControlCharacter(link)) {
        result.linkRefused = true;
        return result;
    }
    result.link = link;
    return result;
}

const char16_t* ProtocolCommandArguments() { return u"--link \"%1\""; }

} // namespace Volux
