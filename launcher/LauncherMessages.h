// Every private window message the launcher's windows take, listed once. The ones whose
// parameters point into the sender's memory are only ever sent, on the UI thread, by the
// plug-in and the pages; from that one mark follow both the posted-message filter and what a
// script's sendMsg may send.
#pragma once

#include <windows.h>

#include "Platform/Shell.h"
#include "ui/LoadingWindow.h"
#include "ui/WebWindow.h"

namespace Volux {

// Private messages of the main window besides the command channel and the page messages.
constexpr UINT _WM_GAME_REFRESH = WM_USER + 67;        // 1091, sent to the game
constexpr UINT _WM_EXIT_NOTICE = WM_USER + 68;         // 1092
constexpr UINT _WM_SERVER_CHOSEN = WM_USER + 100;      // 1124: frame slot / control id
constexpr UINT _WM_LOG_OFF = WM_USER + 101;            // 1125
constexpr UINT _WM_BOSS_KEY_ACCEPTED = WM_USER + 102;  // 1126: frame slot
constexpr UINT _WM_CONFIRMED = WM_USER + 103;          // 1127: frame slot
constexpr UINT _WM_FRAME_DISMISSED = WM_USER + 104;    // 1128: frame slot
constexpr UINT _WM_PLUGIN_SETUP = WM_USER + 105;       // 1129
constexpr UINT _WM_PLATFORM_PAGE = WM_USER + 257;      // 1281: PlatformPageRecord*

// The record of message 1281, in the sender's memory.
struct PlatformPageRecord {
    int first = 0;
    int second = 0;
    const char16_t* name = nullptr;
    const char16_t* address = nullptr;
};

// The page texts of messages 1225 and 1281 are read up to this many characters.
constexpr int _MAX_MESSAGE_TEXT = 1024;

struct PrivateMessage {
    UINT message;
    bool carriesPointer;  // wParam or lParam points into the sender's memory
};

// The list; ui/ and the shell name the messages they send themselves.
constexpr PrivateMessage _PRIVATE_MESSAGES[] = {
    {_WM_INVOKE, true},                 // command word / argument list
    {UINT(Shell::_NOTIFY_MESSAGE), false},
    {_WM_GAME_REFRESH, false},
    {_WM_EXIT_NOTICE, false},
    {_WM_SERVER_CHOSEN, false},
    {_WM_LOG_OFF, false},
    {_WM_BOSS_KEY_ACCEPTED, false},
    {_WM_CONFIRMED, false},
    {_WM_FRAME_DISMISSED, false},
    {_WM_PLUGIN_SETUP, false},
    {_WM_PAGE_NEW_MESSAGE, false},
    {_WM_PAGE_TITLE, true},             // title text
    {_WM_PAGE_LOG, true},               // text to log
    {_WM_PAGE_RESTORED, false},
    {_WM_BEFORE_NAVIGATE, false},
    {_WM_NAVIGATE_COMPLETE, false},
    {_WM_PLATFORM_PAGE, true},          // PlatformPageRecord
    {_WM_DOCUMENT_COMPLETE, false},
    {_WM_NAVIGATE_ERROR, false},
    {_WM_PAGE_DONE, false},
};

// A listed message whose parameters are pointers.
bool IsPointerMessage(UINT message);
// What a script's sendMsg may send: WM_CLOSE, WM_COMMAND, WM_SYSCOMMAND, and private messages
// (WM_USER up to the registered range) that carry no pointer. System messages with pointers
// (creation, text, destruction...) would hand a script's number to code that reads memory
// through it.
bool IsScriptSendable(UINT message);

} // namespace Volux
