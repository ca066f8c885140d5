// The launcher's codes by name: frame slots by role, the values of quitState, mcType,
// pendingConfirmation and fileOperation, the command ids of menus and title-bar buttons, and
// the kinds of web windows and frame buttons the launcher asks ui/ for. Scripts, pages and the
// plug-in speak in these numbers, so every value is fixed.
#pragma once

namespace Volux {

// Frame slots (LauncherState::frames) by the role the launcher gives them.
enum FrameSlot {
    _FRAME_GAME = 0,          // the game frame, made at start-up
    _FRAME_SERVER_LIST = 1,   // shown by commands 1012 and 1013
    _FRAME_BOSS_KEY = 2,      // shown by command 1015
    _FRAME_CONFIRMATION = 3,  // the confirmation box, when the scripts made one
    _FRAME_PLUGIN = 4,        // asks for the browser plug-in
    _FRAME_PLUGIN_HELP = 5,   // what to do when the plug-in cannot be set up
    _FRAME_PROGRESS = 6,      // progress of start-up file operations
};

// quitState: non-zero ends the main loop at the end of the turn.
enum QuitState {
    _QUIT_NONE = 0,           // keep running
    _QUIT_NORMAL = 1,         // the player or the program quits
    _QUIT_FRAME_CLOSED = 2,   // frame 4, 5 or 6 closed, or a file operation restarted the program
    _QUIT_ASKING = 3,         // the exit question is on screen
};

// mcType: what the launcher shows the game in.
enum LauncherMode {
    _MODE_WEB_GAME = 0,       // a page in the main window
    _MODE_FRAME_PAGES = 1,    // pages in the frame windows first
    _MODE_LOADER_GAME = 2,    // the native loader game in the main window
};

// gameStage: how far the current turn got with the game; reset every turn.
enum GameStage {
    _STAGE_NONE = 0,
    _STAGE_FOUND = 1,    // a page reached a game address
    _STAGE_RUNNING = 2,  // the game runs
};

// pendingConfirmation: what the open confirmation asks for.
enum ConfirmationKind {
    _CONFIRM_NOTHING = 0,     // a notice only
    _CONFIRM_QUIT = 1,
    _CONFIRM_CLEAN_CACHE = 2,
    _CONFIRM_REFRESH = 3,
};

// fileOperation: the one-shot step on fileOperationPath.
enum FileOperation {
    _FILE_NONE = 0,
    _FILE_COPY_PROGRAM = 1,
    _FILE_DELETE = 2,
};

// Command ids of menu items and title-bar buttons. A script's own URL entries take ids below
// _COMMAND_REFRESH (0 opens the entry's address in the shell).
enum CommandId {
    _COMMAND_OPEN_ADDRESS = 0,
    _COMMAND_GAME = 1000,
    _COMMAND_REFRESH = 1001,
    _COMMAND_CLOSE = 1005,
    _COMMAND_MAXIMISE = 1006,
    _COMMAND_RESTORE = 1007,
    _COMMAND_MINIMISE = 1008,
    _COMMAND_TRAY = 1009,
    _COMMAND_CHAT = 1010,         // the IM entry; its button blinks on a page's new-message notice
    _COMMAND_SERVER_NAME = 1011,  // shows the current server's name
    _COMMAND_SERVER_LIST = 1012,  // the drop-down entry: frame slot 1 under it
    _COMMAND_USER = 1013,         // the user entry: frame slot 1 too
    _COMMAND_BOSS_KEY = 1015,     // frame slot 2
};

// The kinds of web window the launcher makes (ui/WebWindow.h: CreateWebWindow).
enum WebWindowKind {
    _PAGE_CHILD = 0,        // a game or frame page inside its parent
    _PAGE_CAPTIONED = 1,    // a captioned window owned by its parent
    _PAGE_OVER_FRAME = 2,   // a popup the frame keeps over itself as its attached window
    _PAGE_CHAT_POPUP = 3,   // a free popup: the IM window
    _PAGE_VIDEO_POPUP = 4,  // kept inside its parent: the video and payment window
};

// The kinds of frame buttons (ui/FrameWindow.h: FrameButton::kind).
enum FrameButtonKind {
    _BUTTON_CLOSE = 0,
    _BUTTON_MINIMISE = 1,
    _BUTTON_USER = 2,  // calls the script's onClick
};

// The boss-key frame shows Ctrl alone (a hotkey-control code: modifiers in the high byte) while
// no key is stored.
constexpr int _DEFAULT_BOSS_HOTKEY = 0x200;

} // namespace Volux
