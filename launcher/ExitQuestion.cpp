#include "launcher/ExitQuestion.h"

#include "Common/Log.h"
#include "launcher/FrameDialogs.h"
#include "launcher/LauncherScript.h"
#include "launcher/PageEvents.h"
#include "ui/FrameWindow.h"
#include "ui/MainWindow.h"

namespace Volux {

void ShowConfirmationBox(LauncherState& state, int kind, const char16_t* text) {
    FrameWindow* box = state.frames[_FRAME_CONFIRMATION];
    if (box == nullptr || box->window == nullptr)
        return;
    if (state.pendingConfirmation != kind)
        box->Hide();
    state.pendingConfirmation = kind;
    box->SetLabelText(0, u"");
    box->SetLabelText(1, text);
    // Centred over the main window when there is one, else over the game frame.
    const FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    HWND over = state.mainWindow != nullptr && state.mainWindow->window != nullptr ? state.mainWindow->window
                : gameFrame != nullptr                                             ? gameFrame->window
                                                                                   : nullptr;
    PlaceFrameDialog(*box, over, 0, 0, 0);
}

bool AskExit(LauncherState& state, HWND owner, const char16_t* exitURL) {
    if (state.quitState == _QUIT_NORMAL || state.quitState == _QUIT_FRAME_CLOSED)
        return true;
    if (state.quitState == _QUIT_ASKING)
        return false;
    if (exitURL != nullptr && exitURL[0] != 0) {
        // The exit page is the goodbye, and a page cannot close the launcher without the browser
        // plug-in: asked again while it shows, the player leaves.
        if (state.exitPageShown) {
            state.quitState = _QUIT_NORMAL;
            return true;
        }
        // Opened only where it can be seen (the loader mode has no game page): otherwise the
        // player is asked, as without an exit address.
        if (FindGamePage(state.pages) != nullptr) {
            SwitchLocation(state, exitURL, false);
            return true;
        }
    }
    if (state.frames[_FRAME_CONFIRMATION] != nullptr) {
        ShowConfirmationBox(state, _CONFIRM_QUIT, state.exitPrompt.Text());
        return false;
    }
    // The game frame stands for the page it carries as a window of its own.
    FrameWindow* gameFrame = state.frames[_FRAME_GAME];
    if (gameFrame != nullptr && owner == gameFrame->window && gameFrame->attachedWindow != nullptr)
        owner = gameFrame->attachedWindow;
    state.quitState = _QUIT_ASKING;
    // A question that cannot be shown lets the player go.
    if (Confirm(owner, state.exitPrompt.Text(), state.title.Text())) {
        state.quitState = _QUIT_NORMAL;
        return true;
    }
    state.quitState = _QUIT_NONE;
    return false;
}

} // namespace Volux
