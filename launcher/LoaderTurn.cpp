#include "launcher/LoaderTurn.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "launcher/DriveChoice.h"
#include "launcher/InstallFolder.h"
#include "loader/LoaderHost.h"

namespace Volux {

namespace {

// The value of the first parameter with the name, or empty.
WString ParameterValue(const Array<GameParameter>& parameters, const char16_t* name) {
    for (_dword i = 0; i < parameters.Count(); i++) {
        if (parameters[i].name == name)
            return parameters[i].value;
    }
    return WString();
}

} // namespace

LoaderHost& TheLoaderHost() {
    static LoaderHost sHost;
    return sHost;
}

void SplitGameParameter(const WString& text, WString& name, WString& value) {
    const int equals = text.FindChar(u'=');
    if (equals < 0) {
        name = text;
        value = u"";
        return;
    }
    name = text.Substring(0, equals);
    value = text.Substring(equals + 1);
}

void PrepareLoader(LauncherState& state) {
    LoaderHost& host = TheLoaderHost();
    host.Unload();

    WString folder;
    if (state.useCurrentPath || state.appName.IsEmpty()) {
        folder = FileSystem::CurrentDirectory();
    } else {
        folder = ChooseInstallFolder(FileSystem::SpecialFolderPath(FileSystem::_PROFILE), state.appName,
                                     state.appSize, SystemDrives());
        FileSystem::ChangeDirectory(folder);
        folder = FileSystem::CurrentDirectory();
    }
    host.SetLoaderPath(Format(u"%ls\\volux3d.lod", folder.Text()));
    host.SetApplicationName(state.appName);

    Array<GameParameter> parameters;
    Array<WString> mirrors;
    WString report;
    for (_dword i = 0; i < state.loaderParameters.Count(); i++) {
        GameParameter parameter;
        SplitGameParameter(state.loaderParameters[i], parameter.name, parameter.value);
        if (parameter.name == u"tickurl")
            report = parameter.value;
        if (parameter.name == u"cdnip") {
            WString rest = parameter.value;
            for (;;) {
                const int bar = rest.FindChar(u'|');
                mirrors.Append(bar < 0 ? rest : rest.Substring(0, bar));
                if (bar < 0)
                    break;
                rest = rest.Substring(bar + 1);
            }
        }
        parameters.Append(std::move(parameter));
    }
    host.SetMirrors(mirrors);
    host.SetReportAddress(report);
    host.SetGameParameters(parameters);

    // A library the scripts wrote is used as it is; without one, a game that names a remote
    // library and its digest among its parameters fetches it, as a game page would.
    const WString remote = ParameterValue(parameters, u"liburl");
    const WString digest = ParameterValue(parameters, u"libmd5");
    if (!FileSystem::IsFile(state.loaderFile) && !remote.IsEmpty() && !digest.IsEmpty()) {
        PrintLine(u"[MC] Use remote loader: %ls, %ls", remote.Text(), digest.Text());
        host.SetLoader(remote, digest);
    } else {
        host.SetLoader(Format(u"local:\\%ls", state.loaderFile.Text()), u"");
    }
    PrintLine(u"[MC] Show loader game: install folder %ls, loader %ls, library %ls, %d game parameters",
              folder.Text(), host.LoaderAddress().Text(), host.LoaderPath().Text(), int(parameters.Count()));
}

} // namespace Volux
