#include "launcher/PlatformBridge.h"

#include <windows.h>

#include "Common/Array.h"
#include "Common/Log.h"
#include "Platform/File.h"
#include "Platform/WideText_win32.h"
#include "launcher/PlatformMessage.h"
#include "loader/Deployment.h"

namespace Volux {

namespace {

// The deployment's folder with its environment variables expanded; empty when it names none.
WString ExpandedFolder(const WString& folder) {
    wchar_t expanded[MAX_PATH * 2];
    const DWORD length = ExpandEnvironmentStringsW(WidePtr(folder.Text()), expanded, DWORD(MAX_PATH * 2));
    if (length == 0 || length > DWORD(MAX_PATH * 2))
        return WString();
    return WString(EnginePtr(expanded));
}

WString SystemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return WString();
    return WString(EnginePtr(folder));
}

// By full path only; what the library imports comes from its own folder and the system's.
HMODULE LoadByFullPath(const WString& path) {
    if (!FileSystem::IsFile(path))
        return nullptr;
    HMODULE module =
        LoadLibraryExW(WidePtr(path.Text()), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)  // systems without those flags
        module = LoadLibraryExW(WidePtr(path.Text()), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

// Through void*: GetProcAddress's own type matches no export's.
void* Entry(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace

PlatformBridge::PlatformBridge() : mFolder(BuiltDeployment().platformLibraryFolder) {}

bool PlatformBridge::LoadPlatformLibrary() {
    if (mModule != nullptr)
        return true;
    Array<WString> folders;
    if (!mFolder.IsEmpty()) {
        const WString folder = ExpandedFolder(mFolder);
        if (!FileSystem::IsFullPath(folder)) {
            // A relative folder would be taken from the current one.
            PrintLine(u"[MC] Platform library folder %ls is not a full path", mFolder.Text());
            PrintLine(u"[MC] Load QQGameProcMsgHelper library failed!");
            return false;
        }
        folders.Append(folder);
    } else {
        folders.Append(Path::DirectoryOf(FileSystem::ProgramPath(), true));
        folders.Append(SystemFolder());
    }
    for (_dword i = 0; i < folders.Count() && mModule == nullptr; i++) {
        if (!folders[i].IsEmpty())
            mModule = LoadByFullPath(Path::JoinPath(folders[i], _PLATFORM_LIBRARY_NAME));
    }
    if (mModule == nullptr) {
        PrintLine(u"[MC] Load QQGameProcMsgHelper library failed!");
        return false;
    }
    return true;
}

bool PlatformBridge::Create(const char16_t* argument) {
    // Checked first: a cut argument would connect to something else.
    ByteBuffer narrow;
    if (PlatformText(argument, _PLATFORM_CONNECT_BYTES, false, narrow) != _PLATFORM_TEXT_DONE ||
        !narrow.Append("", 1)) {
        PrintLine(u"[MC] Platform client argument longer than %d bytes or not convertible", _PLATFORM_CONNECT_BYTES);
        return false;
    }
    if (!LoadPlatformLibrary())
        return false;
    const auto create = reinterpret_cast<PlatformCreateFunction>(Entry(mModule, _PLATFORM_CREATE_ENTRY));
    if (create == nullptr) {
        PrintLine(u"[MC] Load QQGameProcMsgHelper function failed!");
        return false;
    }
    ReleaseClient();
    mClient = create();
    if (mClient == nullptr) {
        PrintLine(u"[MC] Create tencent client object failed!");
        return false;
    }
    if (!mClient->Initialize()) {
        PrintLine(u"[MC] Init tencent client fail");
        // Never used uninitialised: a send would reach a client that cannot take it.
        ReleaseClient();
        return false;
    }
    mClient->SetEventHandler(&mEvents);
    if (!mClient->Connect(reinterpret_cast<const char*>(narrow.data))) {
        // Kept: sends then say "not connected", and a later call replaces it.
        PrintLine(u"[MC] Connect tencent client failed: %ls", NonNull(argument));
        return false;
    }
    PrintLine(u"[MC] Create tencent client object Success!");
    return true;
}

bool PlatformBridge::Send(const ByteBuffer& message) {
    const int code = mClient->Send(int(message.size), message.data);
    if (code != 0) {
        PrintLine(u"[MC] Send msg to tencent client failed! Error Code:%u", unsigned(code));
        return false;
    }
    PrintLine(u"[MC] Send msg to tencent client success!");
    return true;
}

bool PlatformBridge::OpenPage(int first, int second, const char16_t* name, const char16_t* address) {
    if (mClient == nullptr || !mClient->IsConnected())
        return false;
    ByteBuffer message;
    return BuildOpenPageMessage(first, second, name, address, message) && Send(message);
}

bool PlatformBridge::Pay(const char16_t* text) {
    if (mClient == nullptr) {
        PrintLine(u"[MC] Client not ready");
        return false;
    }
    if (!mClient->IsConnected()) {
        PrintLine(u"[MC] Client not connected");
        return false;
    }
    ByteBuffer message;
    return BuildPaymentMessage(text, message) && Send(message);
}

void PlatformBridge::ReleaseClient() {
    if (mClient == nullptr)
        return;
    // Without the export the object is left to the library, which goes with it.
    const auto release = reinterpret_cast<PlatformReleaseFunction>(Entry(mModule, _PLATFORM_RELEASE_ENTRY));
    if (release != nullptr)
        release(mClient);
    mClient = nullptr;
}

void PlatformBridge::Release() {
    if (mModule == nullptr)
        return;
    ReleaseClient();
    FreeLibrary(static_cast<HMODULE>(mModule));
    mModule = nullptr;
}

} // namespace Volux
