/*
 * Decides whether a program file carries a valid Authenticode signature from a listed publisher,
 * optionally pinned to a public-key hash. HeldFile opens the file for reading with read sharing
 * only, and WinVerifyTrust, the MD5 digest and the path checks all read that one handle.
 * CheckSignedProgram opens a HeldFile, which is the caller's when one is given, and passes it to
 * CheckSignedFile. CheckSignedFile runs TrustState, takes the signer's certificate and turns the
 * result into a SignatureVerdict, logging every verdict but success. LiesInside and StillAtPath
 * confirm on the same handle that the file is local, lies under a folder and is still named by its
 * path.
 */
#include "loader/CodeSignature.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/WideText_win32.h"

namespace Volux {

namespace {

// Buffer size in wide characters for a certificate's display name, terminator included.
constexpr DWORD _MAX_NAME_CHARS = 1024;
constexpr DWORD _SHA256_SIZE = 32;
// Bytes per ReadFile call in Digest; the chunk is a stack array of this size.
constexpr DWORD _READ_CHUNK = 16 * 1024;

// WinVerifyTrust's state, kept open while the signer is read from it and closed after.
class TrustState {
public:
    // Verifies at once with no UI and no revocation checks, so Result is ready after construction;
    // the provider state stays open in data.hWVTStateData until the destructor.
    explicit TrustState(const HeldFile& file) {
        info.cbStruct = sizeof(info);
        info.pcwszFilePath = WidePtr(file.FullPath().Text());
        // The provider reads the held handle, not the path: the bytes checked are the held ones.
        info.hFile = file.Handle();
        data.cbStruct = sizeof(data);
        data.dwUIChoice = WTD_UI_NONE;
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &info;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
        result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
    // Closing with the same action and data frees the provider state, and any certificate Signer
    // returned is gone with it, so callers finish with that certificate while the TrustState
    // lives.
    ~TrustState() {
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    }
    // A copy would close the same provider state twice.
    TrustState(const TrustState&) = delete;
    TrustState& operator=(const TrustState&) = delete;

    LONG Result() const { return result; }

    // The certificate that made the first signature, as the provider read it; null when the
    // file carries none.
    PCCERT_CONTEXT Signer() const {
        CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
        if (provider == nullptr)
            return nullptr;
        // Signer index 0 and not a countersigner: only the first signature is looked at.
        CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
        if (signer == nullptr)
            return nullptr;
        // Element 0 of the built chain is the leaf, the certificate that made the signature.
        if (signer->csCertChain > 0 && signer->pasCertChain != nullptr && signer->pasCertChain[0].pCert != nullptr)
            return signer->pasCertChain[0].pCert;
        if (signer->psSigner == nullptr)
            return nullptr;
        // Without a chain, the certificate named by the signer info among the message's own.
        CERT_INFO wanted = {};
        wanted.Issuer = signer->psSigner->Issuer;
        wanted.SerialNumber = signer->psSigner->SerialNumber;
        for (DWORD i = 0; i < provider->chStores; i++) {
            // Matches by issuer and serial number, the pair a signer info uses to name its
            // certificate.
            PCCERT_CONTEXT found = CertFindCertificateInStore(provider->pahStores[i],
                                                              X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                              CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
            if (found != nullptr) {
                // The store keeps its own reference while the state is open.
                CertFreeCertificateContext(found);
                return found;
            }
        }
        return nullptr;
    }

private:
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WINTRUST_FILE_INFO info = {};
    WINTRUST_DATA data = {};
    LONG result = 0;
};

// Empty when no name can be read: CertGetNameStringW returns 1, the terminator alone, when it
// finds none.
WString DisplayName(PCCERT_CONTEXT certificate) {
    wchar_t text[_MAX_NAME_CHARS] = {};
    if (CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, _MAX_NAME_CHARS) <= 1)
        return WString();
    return WString(EnginePtr(text));
}

// The SHA-256 of the certificate's DER-encoded SubjectPublicKeyInfo in lower-case hex (what
// "openssl pkey -pubin -outform DER | sha256sum" prints); empty when it cannot be taken.
WString PublicKeyHash(PCCERT_CONTEXT certificate) {
    BYTE* encoded = nullptr;
    DWORD encodedSize = 0;
    // With CRYPT_ENCODE_ALLOC_FLAG and no allocator given, the encoder allocates with LocalAlloc,
    // which is why the buffer is freed with LocalFree below.
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, &certificate->pCertInfo->SubjectPublicKeyInfo,
                             CRYPT_ENCODE_ALLOC_FLAG, nullptr, &encoded, &encodedSize)) {
        PrintLine(u"[MC] Signer's public key cannot be encoded (%x)", unsigned(GetLastError()));
        return WString();
    }
    BYTE hash[_SHA256_SIZE] = {};
    DWORD hashSize = _SHA256_SIZE;
    // The encoded buffer is freed straight after, whether or not hashing succeeded.
    const BOOL hashed = CryptHashCertificate2(L"SHA256", 0, nullptr, encoded, encodedSize, hash, &hashSize);
    LocalFree(encoded);
    if (!hashed || hashSize != _SHA256_SIZE) {
        PrintLine(u"[MC] Signer's public key cannot be hashed (%x)", unsigned(GetLastError()));
        return WString();
    }
    WString text;
    // Two hex digits per byte, so every successful hash gives 64 characters.
    for (DWORD i = 0; i < _SHA256_SIZE; i++)
        text += Format(u"%.2x", unsigned(hash[i]));
    return text;
}

// The path the system resolves an open handle to, links and junctions followed; empty when
// it has none.
WString FinalPath(HANDLE handle) {
    wchar_t text[MAX_PATH * 2];
    const DWORD length = GetFinalPathNameByHandleW(handle, text, DWORD(MAX_PATH * 2), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // A result at or above the buffer size means the buffer was too small, so a long path gives
    // empty rather than a cut-off one.
    if (length == 0 || length >= DWORD(MAX_PATH * 2))
        return WString();
    return WString(EnginePtr(text));
}

// Anything not shown to be on a local drive letter counts as a share, so LiesInside refuses it.
// For example, "\\?\UNC\srv\x" is a share at once, while "\\?\C:\a\b.exe" is decided by the drive
// type of "C:\".
bool IsShare(const WString& finalPath) {
    // "\\?\UNC\server\share\..." or a drive letter mapped to one.
    if (finalPath.StartsWith(u"\\\\?\\UNC\\", false) ||
        (finalPath.StartsWith(u"\\\\") && !finalPath.StartsWith(u"\\\\?\\")))
        return true;
    // The "\\?\" prefix is four characters; skipping it puts the drive letter at index skip and
    // the colon at skip + 1.
    const int skip = finalPath.StartsWith(u"\\\\?\\") ? 4 : 0;
    if (finalPath.Length() < skip + 3 || finalPath[skip + 1] != u':')
        return true;  // no drive letter: nothing known to be local
    // The root with its separator, e.g. "C:\" from "\\?\C:\a\b.exe"; a drive mapped to a network
    // location reports DRIVE_REMOTE.
    const WString root = finalPath.Substring(skip, 3);
    return GetDriveTypeW(WidePtr(root.Text())) == DRIVE_REMOTE;
}

// An empty value never matches, so a failed DisplayName or PublicKeyHash (both empty on failure)
// cannot match an empty list entry.
bool OnList(const WString& value, const Array<WString>& list, bool caseSensitive) {
    if (value.IsEmpty())
        return false;
    for (_dword i = 0; i < list.Count(); i++) {
        if (value.Compare(list[i], caseSensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

// The display name must equal a listed publisher name exactly, case included.
bool IsTrustedSigner(const WString& name, const Deployment& deployment) {
    return OnList(name, deployment.publisherNames, true);
}

const char16_t* SignatureVerdictText(SignatureVerdict verdict) {
    switch (verdict) {
    case _SIGNED_BY_PUBLISHER:
        return u"signed by a publisher";
    case _SIGNATURE_UNREADABLE:
        return u"cannot be read";
    case _SIGNATURE_MISSING:
        return u"no signature";
    case _SIGNATURE_BROKEN:
        return u"signature invalid";
    case _SIGNATURE_UNKNOWN_SIGNER:
        return u"unknown signer";
    case _SIGNATURE_WRONG_KEY:
        return u"signer's key not pinned";
    }
    // Reached only for a value outside the enum.
    return u"?";
}

// Any previous handle is closed first, and on failure the object stays closed. The resolved
// absolute path is kept, since StillAtPath reopens it later.
bool HeldFile::Open(const char16_t* path) {
    Close();
    wchar_t full[MAX_PATH * 2];
    // A result at or above the buffer size is the size needed, not a path, so an overlong path is
    // refused.
    const DWORD length = GetFullPathNameW(WidePtr(path), DWORD(MAX_PATH * 2), full, nullptr);
    if (length == 0 || length >= DWORD(MAX_PATH * 2)) {
        PrintLine(u"[MC] %ls: path cannot be resolved", path);
        return false;
    }
    // Shared for reading only: a writer already there makes this fail, and while it is open
    // nobody can open the file to write, rename or delete it.
    HANDLE opened = CreateFileW(full, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        PrintLine(u"[MC] %ls cannot be opened (%u)", EnginePtr(full), unsigned(GetLastError()));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION facts = {};
    // Pipes, devices and directories are refused; only a plain disk file keeps the handle.
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        PrintLine(u"[MC] %ls is not a plain file", EnginePtr(full));
        CloseHandle(opened);
        return false;
    }
    handle = opened;
    fullPath = EnginePtr(full);
    return true;
}

void HeldFile::Close() {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    fullPath = u"";
}

// MD5 over the whole held file from offset 0 to its end; a read error gives a default Md5Digest,
// the same as a closed file does.
Md5Digest HeldFile::Digest() const {
    if (!IsOpen())
        return Md5Digest();
    Md5 md5;
    BYTE chunk[_READ_CHUNK];
    unsigned long long offset = 0;
    for (;;) {
        // Read at explicit offsets: the handle's own position is left alone.
        OVERLAPPED at = {};
        // The 64-bit offset is split into Offset and OffsetHigh, so files over 4 GiB are read
        // whole.
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        DWORD count = 0;
        if (!ReadFile(handle, chunk, _READ_CHUNK, &count, &at)) {
            // Past the end the read either fails with ERROR_HANDLE_EOF or returns zero bytes, and
            // both end the loop.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return Md5Digest();
        }
        if (count == 0)
            break;
        md5.Update(chunk, count);
        offset += count;
    }
    return md5.Final();
}

// Compares the final resolved paths of the held file and of the folder, so a link or junction
// cannot pass off a file elsewhere as one inside the folder.
bool HeldFile::LiesInside(const char16_t* folder) const {
    if (!IsOpen() || folder == nullptr || folder[0] == 0)
        return false;
    BY_HANDLE_FILE_INFORMATION facts = {};
    // A file with further hard links could also be reached by another name, so only a single link
    // is accepted.
    if (!GetFileInformationByHandle(handle, &facts) || facts.nNumberOfLinks != 1) {
        PrintLine(u"[MC] %ls has more than one name", fullPath.Text());
        return false;
    }
    const WString file = FinalPath(handle);
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; full sharing keeps the check from
    // blocking anyone else using it.
    HANDLE opened = CreateFileW(WidePtr(folder), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    WString inside;
    if (opened != INVALID_HANDLE_VALUE) {
        inside = FinalPath(opened);
        CloseHandle(opened);
    }
    if (file.IsEmpty() || inside.IsEmpty() || IsShare(file)) {
        PrintLine(u"[MC] %ls is not on a local drive", fullPath.Text());
        return false;
    }
    // The trailing separator keeps "C:\game" from accepting "C:\gamedata\x.exe". The length test
    // below refuses the folder itself.
    if (inside[inside.Length() - 1] != u'\\')
        inside.AppendChar(u'\\');
    if (!file.StartsWith(inside, false) || file.Length() <= inside.Length()) {
        PrintLine(u"[MC] %ls lies outside %ls (at %ls)", fullPath.Text(), folder, file.Text());
        return false;
    }
    return true;
}

// Reopens fullPath and compares its volume serial number and file index with the held handle's, so
// a file swapped in under the same name since the check fails.
bool HeldFile::StillAtPath() const {
    if (!IsOpen())
        return false;
    BY_HANDLE_FILE_INFORMATION held = {};
    BY_HANDLE_FILE_INFORMATION named = {};
    HANDLE opened = CreateFileW(WidePtr(fullPath.Text()), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    bool same = false;
    if (opened != INVALID_HANDLE_VALUE) {
        same = GetFileInformationByHandle(handle, &held) && GetFileInformationByHandle(opened, &named) &&
               held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
               held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
        CloseHandle(opened);
    }
    if (!same)
        PrintLine(u"[MC] %ls no longer names the file that was checked", fullPath.Text());
    return same;
}

SignatureVerdict CheckSignedFile(const HeldFile& file, const Deployment& deployment) {
    if (!file.IsOpen())
        return _SIGNATURE_UNREADABLE;
    const TrustState trust(file);
    PCCERT_CONTEXT signer = trust.Signer();
    // Starts at success, and the first check that fails lowers it.
    SignatureVerdict verdict = _SIGNED_BY_PUBLISHER;
    WString name;
    // Some trust providers answer success for a file that carries no signature at all: a file
    // without a signer is unsigned whatever they say.
    if (trust.Result() == LONG(TRUST_E_NOSIGNATURE) || signer == nullptr) {
        // A TRUST_E_NOSIGNATURE result, or success with no signer, means unsigned; any other error
        // without a signer means a signature that exists but does not verify.
        verdict = trust.Result() == 0 || trust.Result() == LONG(TRUST_E_NOSIGNATURE) ? _SIGNATURE_MISSING
                                                                                      : _SIGNATURE_BROKEN;
    } else if (trust.Result() != 0) {
        // A signature that does not hold proves nothing, whoever it names.
        verdict = _SIGNATURE_BROKEN;
    } else {
        // The name is read only once the signature verifies, so an error log shows a name only for
        // an unknown signer or an unpinned key.
        name = DisplayName(signer);
        if (!IsTrustedSigner(name, deployment))
            verdict = _SIGNATURE_UNKNOWN_SIGNER;
        else if (deployment.publisherKeys.Count() > 0 && !OnList(PublicKeyHash(signer), deployment.publisherKeys, false))
            verdict = _SIGNATURE_WRONG_KEY;
    }
    if (verdict != _SIGNED_BY_PUBLISHER) {
        if (name.IsEmpty())
            PrintLine(u"[MC] %ls: %ls (%x)", file.FullPath().Text(), SignatureVerdictText(verdict),
                      unsigned(trust.Result()));
        else
            PrintLine(u"[MC] %ls: %ls \"%ls\"", file.FullPath().Text(), SignatureVerdictText(verdict), name.Text());
    }
    return verdict;
}

// A caller's HeldFile stays open after return, still holding the checked file; otherwise the local
// one closes at return. A null path is opened as an empty one.
SignatureVerdict CheckSignedProgram(const char16_t* path, const Deployment& deployment, HeldFile* held) {
    HeldFile own;
    HeldFile& file = held != nullptr ? *held : own;
    if (!file.Open(path != nullptr ? path : u""))
        return _SIGNATURE_UNREADABLE;
    return CheckSignedFile(file, deployment);
}

} // namespace Volux
