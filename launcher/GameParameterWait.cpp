/*
 * Polls the game page's form until it names the loader library, then sets up the loader host and
 * ends the main turn so the game turn takes over. Each call takes one look: ChooseLoader decides
 * whether the fields are complete, and when they are not, CheckParameterTimeout decides whether to
 * wait, reload the page or give up. GameParameterIdle runs this look from the message loop's idle
 * time.
 */
#include "launcher/GameParameterWait.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "launcher/GameParameters.h"
#include "launcher/LoaderTurn.h"
#include "launcher/TurnEnd.h"
#include "loader/LoaderHost.h"

namespace Volux {

void WaitForGameParameters(LauncherState& state, _dword now) {
    // Only a page that has reached the game's address is read; in any other stage the call returns
    // at once.
    if (state.gameStage != _STAGE_FOUND)
        return;
    WebWindow* page = FindGamePage(state.pages);
    if (page == nullptr)
        return;
    Array<WString> names;
    Array<WString> values;
    PageFormFields(*page, names, values);
    LoaderChoice choice;
    if (ChooseLoader(names, values, state.loaderFile, FileSystem::IsFile(state.loaderFile), state.appSize, choice)) {
        state.gameStage = _STAGE_RUNNING;
        // The clock goes back to "not started" so that any later wait begins fresh.
        state.paramTimerStart = 0;
        LoaderHost& host = TheLoaderHost();
        // Any library already loaded is dropped before the new source and path are set.
        host.Unload();
        if (choice.local)
            PrintLine(u"[MC] Use local loader: %ls", state.loaderFile.Text());
        else
            PrintLine(u"[MC] Use remote loader: %ls, %ls", choice.address.Text(), choice.digest.Text());
        host.SetLoader(choice.address, choice.digest);
        const WString folder = ResolveInstallFolder(state, choice.neededMegabytes);
        host.SetLoaderPath(Format(u"%ls\\volux3d.lod", folder.Text()));
        host.SetApplicationName(state.appName);
        GiveGameInputs(choice.inputs);
        state.gamePage = page;
        EndTurn(state, _END_MAIN_TURN);
        return;
    }
    const WString address = PageLocation(*page);
    const ParameterTimeout timeout =
        CheckParameterTimeout(state.paramTimerStart, now, state.appTimeout, IsFrameAddress(state, address));
    if (timeout == _TIMEOUT_NOT_YET)
        return;
    PrintLine(u"[MC] Timeout of getting game param, refresh %ls", address.Text());
    // A frame page is abandoned by falling back to stage none, which stops further looks. Other
    // pages are reloaded, and because CheckParameterTimeout reset the timer, the next look starts
    // the clock again.
    if (timeout == _TIMEOUT_GIVE_UP)
        state.gameStage = _STAGE_NONE;
    else if (page->document == nullptr || !page->document->Reload())
        PrintLine(u"[MC] Reload page fail");
}

bool GameParameterIdle(_dword, void*) {
    if (LauncherState* state = LauncherState::Instance())
        WaitForGameParameters(*state, GetTickCount());
    return true;
}

} // namespace Volux
