// Whether a loader library may be loaded: a signed file must pass the code-signature check
// (loader/CodeSignature.h); an unsigned one must be a known build (its checksum text on the
// deployment's list).
#pragma once

#include "Common/WString.h"
#include "loader/CodeSignature.h"
#include "loader/Deployment.h"

namespace Volux {

bool IsKnownLoaderDigest(const WString& checksumText, const Deployment& deployment);

// True when the held file may be loaded; otherwise message is what the loading screen shows.
bool CheckLoaderFile(const HeldFile& file, const Deployment& deployment, WString& message);

} // namespace Volux
