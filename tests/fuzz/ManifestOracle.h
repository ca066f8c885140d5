// Shared by the manifest fuzz targets: what a loaded manifest must keep through both forms.
#pragma once

#include <cstdlib>

#include "Storage/ResourceManifest.h"

namespace ManifestOracle {

inline int Quiet(const char16_t*, void*, bool) { return 1; }

// The chunk size only grows during a load, so a replaced entry's range still counts in the
// original but not in the copy, which holds only the survivor.

// Every entry of the original must be in the copy with the same fields.
inline bool SameEntry(const char16_t* name, int length, int offset, const Volux::Md5Digest& checksum,
                      const char16_t* package, void* arg1, void*) {
    const auto* copy = static_cast<const Volux::ResourceManifest*>(arg1);
    int copyLength = 0;
    int copyOffset = 0;
    Volux::Md5Digest copyChecksum;
    Volux::WString copyPackage;
    if (!copy->GetEntry(name, copyLength, copyOffset, copyChecksum, copyPackage) || copyLength != length ||
        copyOffset != offset || copyChecksum != checksum || copyPackage != package)
        abort();
    return true;
}

inline void CheckRoundTrips(const Volux::ResourceManifest& manifest) {
    for (bool text : {false, true}) {
        Volux::ByteBuffer bytes;
        // The text form refuses names it cannot carry ("|", line ends); the binary form never.
        if (!(text ? manifest.BuildText(bytes) : manifest.BuildBinary(bytes))) {
            if (!text)
                abort();
            continue;
        }
        Volux::ResourceManifest copy;
        Volux::StringReader reader;
        reader.Attach(bytes.data, bytes.size, false);
        if (!(text ? copy.LoadText(reader) : copy.LoadBinary(reader)) ||
            copy.GetEntryCount() != manifest.GetEntryCount() || copy.GetVersion() != manifest.GetVersion() ||
            copy.GetChunkSize() > manifest.GetChunkSize())
            abort();
        manifest.EnumerateEntries(&SameEntry, &copy, nullptr);
    }
}

} // namespace ManifestOracle
