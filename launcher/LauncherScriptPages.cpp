// _launcher functions for navigation, prompts and messages.
#include "Common/Log.h"
#include "Platform/Environment.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/Shell.h"
#include "Script/ScriptRegistration.h"
#include "launcher/LauncherMessages.h"
#include "launcher/PageAddress.h"
#include "launcher/ScriptFunctions.h"
#include "ui/FrameWindow.h"
#include "ui/WebWindow.h"

namespace Volux {

namespace {

// The functions below that call this do nothing when it returns null.
LauncherState* State() { return LauncherState::Instance(); }

// Appends each given text of the call's first four arguments. The lists are compared as web
// addresses; a text that is none is kept but can match no page, which the log says.
void AppendAddresses(IScriptManager& scripts, Array<WString>& list) {
    // Only arguments 0 to 3 are read and empty ones are skipped. The list only grows: a second
    // call appends, and duplicates are kept.
    for (int i = 0; i < 4; i++) {
        const char16_t* text = ArgText(scripts, i);
        if (text[0] == 0)
            continue;
        if (!IsWebPageAddress(text))
            PrintLine(u"[MC] Page address %ls is no web address: it matches no page", text);
        list.Append(WString(text));
    }
}

// An empty text keeps the earlier value, so a value set this way cannot be cleared.
void SetIfGiven(WString& target, const char16_t* text) {
    if (text[0] != 0)
        target = text;
}

// Inside a browser process the engine must not hand the address back to that browser:
// a new process of the program opens it, without the marker that says "inside a browser".
bool RunsInsideBrowser() {
    // The lowercased file name must equal one of the two names exactly; any other browser process
    // is not recognised.
    WString program = Path::LowerPath(FileSystem::ProgramPath());
    WStringPtr name = Path::FileNameOf(program);
    return Text::Equals(name.Text(), u"360se.exe") || Text::Equals(name.Text(), u"iexplore.exe");
}

} // namespace

int ScriptBrowse(IScriptManager& scripts, ScriptObject*) {
    const char16_t* url = ArgText(scripts, 0);
    if (url[0] == 0)
        return scripts.ReturnNothing();
    if (RunsInsideBrowser()) {
        WString marker;
        // The marker is removed only while the new process starts, so the child does not inherit
        // it.
        bool hadMarker = Environment::Get(u"[VOLUX-3D]", marker);
        if (hadMarker)
            Environment::Remove(u"[VOLUX-3D]");
        // Quoted, so the address stays one argument; a quote inside could end it early.
        WString commandLine = WString(u"\"") + FileSystem::ProgramPath() + u"\" \"" + url + u"\"";
        // The command line is built first, but nothing is started when the address holds a
        // quotation mark.
        if (WStringPtr(url).FindText(u"\"") >= 0)
            PrintBoth(u"[MC] Browse refused for an address with a quotation mark");
        else if (!Process::Start(commandLine, nullptr))
            PrintBoth(u"[MC] Browse %ls in a new process fail", url);
        // The marker is put back even when the start was refused or failed.
        if (hadMarker)
            Environment::Set(u"[VOLUX-3D]", marker);
    } else if (!Shell::Open(url, nullptr)) {
        PrintBoth(u"[MC] Browse %ls fail", url);
    }
    return scripts.ReturnNothing();
}

int ScriptGotoURL(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    const char16_t* url = ArgText(scripts, 0);
    // There must be a game page and a non-empty address; otherwise the call is silently dropped.
    WebWindow* page = state != nullptr ? FindGamePage(state->pages) : nullptr;
    if (page == nullptr || url[0] == 0)
        return scripts.ReturnNothing();
    if (!IsPageDestination(url)) {
        PrintLine(u"[MC] Go to %ls refused: no web address", url);
        return scripts.ReturnNothing();
    }
    PrintLine(u"[MC] Go to %ls", url);
    // A non-zero result from Navigate counts as failure and is only logged.
    if (Navigate(*page, url) != 0)
        PrintLine(u"[MC] Go to %ls fail", url);
    return scripts.ReturnNothing();
}

int ScriptSendMsg(IScriptManager& scripts, ScriptObject*) {
    LauncherState* state = State();
    if (state == nullptr)
        return scripts.ReturnNothing();
    UINT message = scripts.GetArgUInt32(0);
    // Only messages that IsScriptSendable accepts are sent; a refusal is logged in hex.
    if (!IsScriptSendable(message)) {
        PrintLine(u"[MC] Script message 0x%x refused", unsigned(message));
        return scripts.ReturnNothing();
    }
    // wparam comes from an unsigned 16-bit argument and lparam from a signed 32-bit one.
    WPARAM wparam = WPARAM(scripts.GetArgUInt16(1));
    LPARAM lparam = LPARAM(scripts.GetArgInt32(2));
    HWND target = nullptr;
    // A visible main window is preferred, then the game frame's window. SendMessageW waits until
    // the target has handled the message.
    if (state->mainWindow != nullptr && state->mainWindow->window != nullptr && IsWindowVisible(state->mainWindow->window))
        target = state->mainWindow->window;
    else if (state->frames[_FRAME_GAME] != nullptr)
        target = state->frames[_FRAME_GAME]->window;
    if (target != nullptr)
        SendMessageW(target, message, wparam, lparam);
    return scripts.ReturnNothing();
}

int ScriptSetCleanCachePrompt(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        SetIfStored(state->promptCaption, StoredArgText(scripts, 0));
        SetIfStored(state->cleanCachePrompt, StoredArgText(scripts, 1));
    }
    return scripts.ReturnNothing();
}

int ScriptSetPrompts(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        // Each of the four prompts is replaced only when its argument is non-empty.
        SetIfGiven(state->exitPrompt, ArgText(scripts, 0));
        SetIfGiven(state->vipMenuText, ArgText(scripts, 1));
        SetIfGiven(state->hotkeyTooSimplePrompt, ArgText(scripts, 2));
        SetIfGiven(state->sameServerPrompt, ArgText(scripts, 3));
    }
    return scripts.ReturnNothing();
}

int ScriptSetFrameURLs(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        AppendAddresses(scripts, state->frameURLs);
    return scripts.ReturnNothing();
}

int ScriptSetQuietURLs(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        AppendAddresses(scripts, state->quietURLs);
    return scripts.ReturnNothing();
}

int ScriptSetExitURL(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        SetIfGiven(state->exitURL, ArgText(scripts, 0));
    return scripts.ReturnNothing();
}

int ScriptSetLogoffURL(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        SetIfGiven(state->logoffURL, ArgText(scripts, 0));
    return scripts.ReturnNothing();
}

int ScriptSetKickFunc(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State())
        SetIfGiven(state->kickFunction, ArgText(scripts, 0));
    return scripts.ReturnNothing();
}

int ScriptSetGameMargins(IScriptManager& scripts, ScriptObject*) {
    if (LauncherState* state = State()) {
        // Arguments 0 to 3 fill the four margins in order, without any range check.
        for (int i = 0; i < 4; i++)
            state->gameMargins[i] = scripts.GetArgInt32(i);
    }
    return scripts.ReturnNothing();
}

} // namespace Volux
