// Whether the game's two browser plug-ins are installed: the ActiveX control and the NPAPI
// plug-in. Each check compares the plug-in's copy under the local application-data folder
// with the reference copy the program carries (when it carries one) and asks the registry for
// the keys the plug-in's registration makes.
#pragma once

#include "Common/ByteBuffer.h"
#include "Common/WString.h"

namespace Volux {

// The registry roots a check looks in.
enum PluginKeyRoot { _PLUGIN_CLASSES_ROOT, _PLUGIN_CURRENT_USER };
// True when the key exists under the root.
using KeyProbe = bool (*)(int root, const char16_t* subKey, void* user);

struct PluginCheckInput {
    const ByteBuffer* reference = nullptr;  // decoded reference copy; null when the program has none
    WString currentFolder;                  // where the plug-in installer would be
    WString localAppData;                   // the local application-data folder
    KeyProbe keyExists = nullptr;
    void* user = nullptr;
};

// The copies under the local application-data folder.
constexpr const char16_t* _ACTIVEX_COPY = u"\\Volux\\voluxgame.ocx";
constexpr const char16_t* _NPAPI_COPY = u"\\Volux\\npvoluxgame.dll";

// Without a reference copy a plug-in counts as installed unless the installer
// "voluxsetup.exe" is in the current folder. Else the copy must exist, be non-empty and equal
// the reference, and the registration keys must exist: the control's class (either of its two
// class ids) with its type library, or the NPAPI plug-in's key named npapiKeyName under the
// current user's "SOFTWARE\MozillaPlugins".
bool ActiveXInstalled(const PluginCheckInput& input);
bool NpapiInstalled(const PluginCheckInput& input, const char16_t* npapiKeyName);

} // namespace Volux
