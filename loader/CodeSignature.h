// The one code-signature check for every program and library the launcher runs but did not
// ship inside itself: the loader library, a downloaded new build, the hall and the setup
// program. A file passes when its embedded signature holds and its signer is one of the
// deployment's publishers: by display name, and by the certificate's public key when the
// deployment pins keys.
//
// The file is opened once and held, shared for reading only, from the check until the caller
// has loaded or started it, so nobody can write, rename or delete it in between: what was
// checked is what runs, and the digest taken later (the revocation check) is of the same file.
#pragma once

#include <windows.h>

#include "Common/Md5.h"
#include "Common/WString.h"
#include "loader/Deployment.h"

namespace Volux {

enum SignatureVerdict {
    _SIGNED_BY_PUBLISHER,      // the signature holds and names one of the deployment's publishers
    _SIGNATURE_UNREADABLE,     // the file cannot be opened (missing, or someone writes it) or read
    _SIGNATURE_MISSING,        // the file carries no embedded signature
    _SIGNATURE_BROKEN,         // signed, but the signature does not hold (changed after signing,
                               // malformed, or a chain the system does not trust)
    _SIGNATURE_UNKNOWN_SIGNER, // the signature holds, but its signer is not a publisher
    _SIGNATURE_WRONG_KEY,      // a publisher's name on a key the deployment does not pin
};

// True when name is exactly one of the deployment's publisher names.
bool IsTrustedSigner(const WString& name, const Deployment& deployment);

// The short reason a log line gives for a verdict ("no signature", "unknown signer", ...).
const char16_t* SignatureVerdictText(SignatureVerdict verdict);

// A file held open for reading, with writing, renaming and deleting denied to everyone (this
// process included) until Close. Load or start it by FullPath() while it is held.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // False (with one "[MC]" line) when the file is missing, not a plain disk file, or
    // someone has it open for writing or deleting.
    bool Open(const char16_t* path);
    void Close();
    bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return handle; }
    // The full path the file was opened by.
    const WString& FullPath() const { return fullPath; }
    // The digest of the held bytes; zero when they cannot be read.
    Md5Digest Digest() const;
    // True when the held file is where it seems: on a local drive (not a share), with a single
    // name (no hard link elsewhere), and inside folder once every link on the way is resolved.
    bool LiesInside(const char16_t* folder) const;
    // True when FullPath() still names the held file. Holding it keeps the file itself in
    // place; WINE: not its folders, which can be renamed and another file put at the same
    // path, so loading by path would run that one. Ask right before loading or starting by
    // path (a narrow window stays there; Windows refuses to rename the folders).
    bool StillAtPath() const;

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
    WString fullPath;
};

// Checks the program or library at path. With held, the file stays held there after the
// check (also on a refusal, so the caller must Close it before deleting the file); without
// it the file is released on return. One "[MC]" line names the file and the reason of any
// refusal.
SignatureVerdict CheckSignedProgram(const char16_t* path, const Deployment& deployment = BuiltDeployment(),
                                    HeldFile* held = nullptr);
// The same check on a file already held.
SignatureVerdict CheckSignedFile(const HeldFile& file, const Deployment& deployment = BuiltDeployment());

} // namespace Volux
