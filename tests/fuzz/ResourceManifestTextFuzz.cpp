// Loads the input as a text manifest (or binary, when it starts with the magic). Oracle: a
// manifest that loads is written in both forms and each reads back to the same entries.
#include <cstdint>
#include <cstdlib>

#include "Common/EngineContext.h"
#include "ManifestOracle.h"

using namespace Volux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EngineContext::Get().printSink = {&ManifestOracle::Quiet, nullptr};
    EngineContext::Get().errorSink = {&ManifestOracle::Quiet, nullptr};
    ResourceManifest manifest;
    StringReader reader;
    reader.Attach(data, _dword(size), false);
    if (manifest.LoadText(reader))
        ManifestOracle::CheckRoundTrips(manifest);
    return 0;
}
