/*
 * Decides whether a held loader library may be loaded. The signature verdict comes first, and only
 * an unsigned file may pass instead, by its checksum text being on the deployment's list. A
 * refusal fills in the players' message, ending with the support address.
 */
#include "loader/LoaderCheck.h"

#include "Common/Log.h"
#include "Common/Md5.h"

namespace Volux {

bool IsKnownLoaderDigest(const WString& checksumText, const Deployment& deployment) {
    if (checksumText.IsEmpty())
        return false;
    for (_dword i = 0; i < deployment.loaderDigests.Count(); i++) {
        if (checksumText.Compare(deployment.loaderDigests[i], false) == 0)
            return true;
    }
    return false;
}

bool CheckLoaderFile(const HeldFile& file, const Deployment& deployment, WString& message) {
    const SignatureVerdict verdict = CheckSignedFile(file, deployment);
    if (verdict == _SIGNED_BY_PUBLISHER)
        return true;
    // Broken, unknown-signer, wrong-key or unreadable verdicts are final: the digest list never
    // rescues them.
    if (verdict != _SIGNATURE_MISSING) {
        message = u"Invalid signature of loader, contact ";
        message += deployment.supportAddress.Text();
        return false;
    }
    const Md5Digest digest = file.Digest();
    if (!digest.IsZero() && IsKnownLoaderDigest(ChecksumText(digest), deployment))
        return true;
    PrintLine(u"[MC] Loader %ls: unsigned and not a known build", file.FullPath().Text());
    message = u"Invalid loader, contact ";
    message += deployment.supportAddress.Text();
    return false;
}

} // namespace Volux
