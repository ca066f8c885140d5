// The command words of "_WM_INVOKE" as one table: what each word runs and whether it acts on
// the launcher. The dispatcher runs the handler; the trust rule reads the reach, so a word is
// never added to one without the other.
#pragma once

#include "Common/WString.h"
#include "launcher/CommandArguments.h"

namespace Volux {

class LauncherState;

enum CommandReach {
    _REACH_GAME = 0,      // nothing a sender must be vouched for
    _REACH_LAUNCHER = 1,  // starts programs, opens payment windows, moves the game page
    // Acts on the launcher when its first two arguments are "close" and "click", "reg" or
    // "hide": the player's way out.
    _REACH_CLOSE_BUTTON = 2,
};

// Runs the word with its argument list (null = none) of count values.
using CommandHandler = void (*)(LauncherState& state, CommandArguments* arguments, int count);

struct CommandWord {
    const char16_t* word;  // exact, case-sensitive
    CommandHandler handler;
    int reach;  // CommandReach
};

struct CommandWordTable {
    const CommandWord* words;
    int count;

    // The entry of the word, or null for a word the table does not know.
    const CommandWord* Find(const char16_t* word) const {
        for (int i = 0; i < count; i++) {
            if (Text::Equals(NonNull(word), words[i].word))
                return &words[i];
        }
        return nullptr;
    }
};

} // namespace Volux
