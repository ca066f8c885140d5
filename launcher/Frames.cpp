#include "launcher/Frames.h"

#include <new>

#include "Common/Log.h"
#include "launcher/ExitQuestion.h"
#include "launcher/FrameDialogs.h"
#include "launcher/Install.h"
#include "launcher/LauncherMessages.h"
#include "launcher/LauncherScript.h"
#include "launcher/PageEvents.h"
#include "launcher/ReportChannel.h"
#include "launcher/SelfUpgrade.h"
#include "launcher/TurnEnd.h"

namespace Volux {

namespace {

bool IsSlot(int slot) { return slot >= 0 && slot < LauncherState::_FRAME_SLOTS; }

} // namespace

FrameWindow* CreateFrame(LauncherState& state, int slot, const char16_t* title, int x, int y, int width, int height,
                         int type) {
    if (!IsSlot(slot) || state.frames[slot] != nullptr)
        return nullptr;
    auto* frame = new (std::nothrow) FrameWindow(slot);
    if (frame == nullptr)
        return nullptr;
    frame->events.onMessage = &OnFrameMessage;
    frame->events.onButton = &OnFrameButton;
    if (!frame->Create(title, x, y, width, height, type)) {
        PrintBoth(u"[MC] Create frame window %d fail, error %d", slot, int(GetLastError()));
        delete frame;
        return nullptr;
    }
    state.frames[slot] = frame;
    return frame;
}

void DestroyFrame(LauncherState& state, int slot) {
    if (!IsSlot(slot) || state.frames[slot] == nullptr)
        return;
    FrameWindow* frame = state.frames[slot];
    // The slot empties first so no hook finds a frame that is going away.
    state.frames[slot] = nullptr;
    delete frame;
}

void HideAllFrames(LauncherState& state) {
    for (FrameWindow* frame : state.frames) {
        if (frame != nullptr)
            frame->Hide();
    }
}

namespace {

// The plug-in setup runs; the frame that says what happens next shows, or the frame's loop ends.
void SetUpPlugin(LauncherState& state) {
    if (FrameWindow* plugin = state.frames[_FRAME_PLUGIN])
        plugin->Hide();
    FrameWindow* help = state.frames[_FRAME_PLUGIN_HELP];
    if (StartPluginSetup(state) && help != nullptr)
        help->Show();
    else
        EndTurn(state, _END_FRAME_TURN);
}

} // namespace

bool OnFrameMessage(const FrameMessage& message) {
    LauncherState* state = LauncherState::Instance();
    if (state == nullptr || message.frame == nullptr)
        return false;
    FrameWindow* frame = message.frame;
    PumpReports();
    PollHallDownload(*state);
    switch (message.message) {
    case WM_CLOSE:
        if (frame->slot == _FRAME_GAME) {
            // The window itself stays until shutdown destroys it in order. The player is asked
            // about the frame on screen; a hidden one was closed by the program, not the player.
            if (frame->window != nullptr && !IsWindowVisible(frame->window))
                EndTurn(*state, _END_FRAME_QUIT);
            else if (AskExit(*state, frame->window, u""))
                EndTurn(*state, _END_FRAME_TURN);
        } else if (frame->slot >= _FRAME_PLUGIN) {
            EndTurn(*state, _END_FRAME_CLOSED);
        } else {
            frame->Hide();
        }
        return true;
    case WM_SHOWWINDOW:
        // The confirmation box leaving the screen, by whatever way, drops what it asked: a
        // later accept must not quit or refresh.
        if (message.wparam == FALSE && message.lparam == 0 && frame == state->frames[_FRAME_CONFIRMATION])
            state->pendingConfirmation = _CONFIRM_NOTHING;
        return false;
    case _WM_CONFIRMED:  // wparam = the confirming slot
        if (message.wparam < WPARAM(LauncherState::_FRAME_SLOTS))
            AcceptConfirmation(*state, int(message.wparam), _END_FRAME_QUIT);
        return true;
    case _WM_FRAME_DISMISSED:  // hide frame slot wparam, as the main window does: the box's cancel while no
                               // main window is on screen
        if (message.wparam < WPARAM(LauncherState::_FRAME_SLOTS) && state->frames[message.wparam] != nullptr)
            state->frames[message.wparam]->Hide();
        return true;
    case _WM_PLUGIN_SETUP:
        SetUpPlugin(*state);
        return true;
    default: {
        // A game frame on screen never has the main window beside it.
        HWND main = state->mainWindowRecord.window;
        FrameWindow* gameFrame = state->frames[_FRAME_GAME];
        if (main != nullptr && IsWindowVisible(main) && gameFrame != nullptr && gameFrame->window != nullptr &&
            IsWindowVisible(gameFrame->window) && state->frameShown) {
            PrintLine(u"[MC] !!!!!!Mainwindow 0x%x shown when frame 0x%x shown, hide main msg 0x%x(0x%x,0x%x)",
                      unsigned(UINT_PTR(main)), unsigned(UINT_PTR(gameFrame->window)), unsigned(message.message),
                      unsigned(message.wparam), unsigned(message.lparam));
            ShowWindow(main, SW_HIDE);
        }
        return false;
    }
    }
}

void AcceptConfirmation(LauncherState& state, int slot, TurnEnd quit) {
    if (slot < 0 || slot >= LauncherState::_FRAME_SLOTS)
        return;
    // Taken before the box hides: hiding it drops the pending action.
    const int pending = state.pendingConfirmation;
    state.pendingConfirmation = _CONFIRM_NOTHING;
    if (state.frames[slot] != nullptr)
        state.frames[slot]->Hide();
    switch (pending) {
    case _CONFIRM_QUIT:
        EndTurn(state, quit);
        break;
    case _CONFIRM_CLEAN_CACHE:
        CleanGameCache(state);
        break;
    case _CONFIRM_REFRESH:
        Refresh(state);
        break;
    default:
        break;
    }
}

void ShowFrameDialog(LauncherState& state, int slot, int x, int y, bool toggle, const char16_t* caption,
                     const char16_t* text, int kind) {
    if (!IsSlot(slot) || state.frames[slot] == nullptr || state.frames[slot]->window == nullptr)
        return;
    FrameWindow* frame = state.frames[slot];
    if (IsWindowVisible(frame->window) && !toggle) {
        frame->Hide();
        return;
    }
    if (slot == _FRAME_CONFIRMATION) {
        if (state.pendingConfirmation != kind)
            frame->Hide();
        state.pendingConfirmation = kind;
        frame->SetLabelText(0, NonNull(caption));
        frame->SetLabelText(1, NonNull(text));
    } else if (slot == _FRAME_BOSS_KEY) {
        PresetBossKeyFrame(state, *frame);
    }
    PlaceFrameDialog(*frame, state.mainWindowRecord.window, x, y, SWP_NOACTIVATE);
}

void OnFrameButton(int kind, ScriptObject* button, FrameWindow* frame) {
    LauncherState* state = LauncherState::Instance();
    if (frame == nullptr)
        return;
    switch (kind) {
    case _BUTTON_MINIMISE:
        if (frame->window != nullptr)
            ShowWindow(frame->window, SW_SHOWMINIMIZED);
        break;
    case _BUTTON_USER:
        if (button != nullptr)
            static_cast<VoluxLauncherButton*>(button)->Click();
        break;
    case _BUTTON_CLOSE:
        if (state == nullptr)
            break;
        if (frame->slot >= _FRAME_PLUGIN) {
            // The plug-in and progress windows end the launcher.
            EndTurn(*state, _END_FRAME_CLOSED);
        } else if (frame->slot > _FRAME_GAME) {
            frame->Hide();
        } else if (AskExit(*state, frame->window, u"") && frame->window != nullptr) {  // no exit address
            SendMessageW(frame->window, WM_CLOSE, 0, 0);
        }
        break;
    default:
        break;
    }
}

} // namespace Volux
