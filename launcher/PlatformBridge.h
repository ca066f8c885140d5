// The bridge to the game platform's client process: the platform's library, loaded on first
// use, the client object it makes, and the launcher's handler for the client's events. Pages
// and the game reach it through the launcher record, which owns it and releases it when it goes.
#pragma once

#include "Common/ByteBuffer.h"
#include "Common/WString.h"
#include "launcher/PlatformClient.h"

namespace Volux {

// The launcher takes no action on the platform's events.
class PlatformEventSink final : public IPlatformEventHandler {
public:
    void OnEvent0(void*) override {}
    void OnEvent1(void*, void*) override {}
    void OnEvent2(void*) override {}
    void OnEvent3(void*, void*, void*) override {}
};

class PlatformBridge {
public:
    // The library folder is the deployment's.
    PlatformBridge();
    ~PlatformBridge() { Release(); }
    PlatformBridge(const PlatformBridge&) = delete;
    PlatformBridge& operator=(const PlatformBridge&) = delete;

    // Where the library is taken from: a full folder (environment variables expanded), or
    // empty for the program's own folder and then the system folder. Never the current folder
    // nor the rest of the search path, where a download could have put a file of that name.
    void SetLibraryFolder(const char16_t* folder) { mFolder = NonNull(folder); }

    // Loads the library if needed, makes, initialises and connects a client object with the
    // argument; a client made before is released first. Every failure is logged and answered
    // false; a later call may try again.
    bool Create(const char16_t* argument);
    // Message 1281's page and the payment page; false when there is no connected client or the
    // message cannot be sent.
    bool OpenPage(int first, int second, const char16_t* name, const char16_t* address);
    bool Pay(const char16_t* text);
    // Releases the client object through the library and unloads the library.
    void Release();

    bool HasClient() const { return mClient != nullptr; }
    bool IsLoaded() const { return mModule != nullptr; }

private:
    bool LoadPlatformLibrary();
    void ReleaseClient();
    bool Send(const ByteBuffer& message);

    WString mFolder;
    void* mModule = nullptr;
    IPlatformClient* mClient = nullptr;
    // Outlives every client it is given to: a client goes before the bridge does.
    PlatformEventSink mEvents;
};

} // namespace Volux
