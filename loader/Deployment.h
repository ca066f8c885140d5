// The values a publisher sets when building the program for a game: who may sign a loader
// library or a downloaded program (and with which keys), which unsigned builds are accepted,
// where players get help, and the two service endpoints. They are compiled in from the build's options (loader/CMakeLists.txt); nothing
// else in the program names a publisher or a service host.
#pragma once

#include "Common/Array.h"
#include "Common/WString.h"

namespace Volux {

struct Deployment {
    // Signer display names accepted on a signed loader library or downloaded program (exact
    // match).
    Array<WString> publisherNames;
    // Checksum texts of unsigned loader builds that are accepted (any case).
    Array<WString> loaderDigests;
    // Appended to the loader messages players see ("..., contact " + this).
    WString supportAddress;
    // Address of the revocation list; empty = no list is fetched.
    WString revocationAddress;
    // Base address the start-up statistics go to ("s?g=..." is appended); empty = none sent.
    WString statisticsEndpoint;
    // Public-key hashes (SHA-256 of the DER SubjectPublicKeyInfo, hex, any case) of the
    // publishers' signing certificates. When any is set, a signer must hold one of these keys
    // as well as a publisher's name: a certificate that merely carries the name is refused.
    Array<WString> publisherKeys;
};

// The values this program was built with.
const Deployment& BuiltDeployment();

} // namespace Volux
