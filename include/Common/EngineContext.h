// The process-wide engine record: the log sinks now, the engine services as they arrive.
#pragma once

#include <atomic>

#include "Common/Singleton.h"

namespace Volux {

// Writes text to a sink; the user value is the sink's own (a file handle for log files).
using SinkFunction = int (*)(const char16_t* text, void* user, bool lineBreak);
using CloseSinksFunction = void (*)();

struct Sink {
    SinkFunction function = nullptr;  // null = platform debugger output
    void* user = nullptr;
};

class IScriptManager;
class IResourceManager;
class IResourceCache;
class ResourceManifest;

class EngineContext : public Singleton<EngineContext> {
public:
    Sink printSink;
    Sink errorSink;
    CloseSinksFunction closeSinks = nullptr;
    IResourceManager* resourceManager = nullptr;
    IScriptManager* scriptManager = nullptr;
    // Each registers itself when made (the first one, when several are) and clears its slot
    // when it goes; loading threads read the slots, so they are atomic. Neither may go while
    // another thread is still using it.
    std::atomic<IResourceCache*> resourceCache{nullptr};
    std::atomic<ResourceManifest*> nameResolver{nullptr};  // the manifest short names resolve through

    // The context every engine service uses; made on first use, never destroyed.
    static EngineContext& Get();
};

} // namespace Volux
