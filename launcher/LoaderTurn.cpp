/*
 * Holds the process's single loader host and gets it ready for a loader turn. PrepareLoader
 * unloads the host, settles the install folder through ResolveInstallFolder, and sets the loader
 * path and application name. It then passes the script's loader parameters through GiveGameInputs
 * and picks a local or remote library. Every caller of TheLoaderHost shares the host, so each
 * preparation overwrites what the previous one set.
 */
#include "launcher/LoaderTurn.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "launcher/DriveChoice.h"
#include "launcher/InstallFolder.h"
#include "loader/LoaderHost.h"

namespace Volux {

LoaderHost& TheLoaderHost() {
    // A function-local static: it is built on the first call and stays the same object for the
    // rest of the process.
    static LoaderHost sHost;
    return sHost;
}

void GiveGameInputs(const GameInputs& inputs) {
    LoaderHost& host = TheLoaderHost();
    Array<GameParameter> parameters;
    // Only names and values are copied here; mirrors and the report address go to the host
    // separately below.
    for (_dword i = 0; i < inputs.parameters.Count(); i++) {
        GameParameter& parameter = parameters.Append(GameParameter());
        parameter.name = inputs.parameters[i].name;
        parameter.value = inputs.parameters[i].value;
    }
    host.SetGameParameters(parameters);
    host.SetMirrors(inputs.mirrors);
    host.SetReportAddress(inputs.reportAddress);
}

WString ResolveInstallFolder(const LauncherState& state, int megabytes) {
    // Either case keeps the current directory and returns it without checking free space.
    if (state.useCurrentPath || state.appName.IsEmpty())
        return FileSystem::CurrentDirectory();
    const WString folder = ChooseInstallFolder(FileSystem::SpecialFolderPath(FileSystem::_PROFILE), state.appName,
                                               megabytes, SystemDrives());
    FileSystem::ChangeDirectory(folder);
    return FileSystem::CurrentDirectory();
}

void PrepareLoader(LauncherState& state) {
    LoaderHost& host = TheLoaderHost();
    // Unloading first stops a library or parameters from an earlier turn from outliving this
    // preparation.
    host.Unload();

    const WString folder = ResolveInstallFolder(state, state.appSize);
    host.SetLoaderPath(Format(u"%ls\\volux3d.lod", folder.Text()));
    host.SetApplicationName(state.appName);

    GameInputs inputs;
    for (_dword i = 0; i < state.loaderParameters.Count(); i++)
        AddGameParameter(inputs, WString(), state.loaderParameters[i]);
    GiveGameInputs(inputs);

    // A library the scripts wrote is used as it is; without one, a game that names a remote
    // library and its digest among its parameters fetches it, as a game page would.
    const WString* remote = FindNamedValue(inputs.parameters, u"liburl");
    const WString* digest = FindNamedValue(inputs.parameters, u"libmd5");
    // The remote library is used only when no local loaderFile exists and both liburl and libmd5
    // are present and non-empty; otherwise the local file is named with an empty digest.
    if (!FileSystem::IsFile(state.loaderFile) && remote != nullptr && digest != nullptr && !remote->IsEmpty() &&
        !digest->IsEmpty()) {
        PrintLine(u"[MC] Use remote loader: %ls, %ls", remote->Text(), digest->Text());
        host.SetLoader(*remote, *digest);
    } else {
        host.SetLoader(Format(u"local:\\%ls", state.loaderFile.Text()), u"");
    }
    PrintLine(u"[MC] Show loader game: install folder %ls, loader %ls, library %ls, %d game parameters",
              folder.Text(), host.LoaderAddress().Text(), host.LoaderPath().Text(), int(inputs.parameters.Count()));
}

} // namespace Volux
