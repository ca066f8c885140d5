// What the self-upgrade accepts from the network and from its own command line: the published
// digest text, the temporary name of a downloaded build, and the only paths "/copy" and
// "/delete" may act on. Portable, so the rules are tested natively.
#pragma once

#include "Common/WString.h"

namespace Volux {

// Hexadecimal digits in a checksum text.
constexpr int _DIGEST_CHARS = 32;

// The digest text as published: " \t\r\n" trimmed at both ends, then exactly _DIGEST_CHARS
// hexadecimal digits, given back in lower case. False for anything else (digest untouched),
// so no other text can reach a file name.
bool ReadDigestText(const WString& received, WString& digest);

// Where a downloaded build waits: "<profile>\volux\<appName>\<fileName>[<digest>].exe".
WString UpgradeBuildPath(const char16_t* profile, const char16_t* appName, const char16_t* fileName,
                         const char16_t* digest);
// True only for a path of exactly that shape, with any digest of _DIGEST_CHARS hexadecimal
// digits (what "/delete" may remove).
bool IsUpgradeBuildPath(const char16_t* path, const char16_t* profile, const char16_t* appName,
                        const char16_t* fileName);

// A path as a command line carries it: spaces trimmed, then one pair of enclosing double
// quotes removed.
WString CommandLinePath(const char16_t* text);

// True only for a full path (no "." or ".." parts) whose file name is the program's own and
// whose folder is the install folder or the program's own folder (what "/copy" may write).
bool IsCopyTarget(const char16_t* path, const char16_t* exeName, const char16_t* installFolder,
                  const char16_t* moduleFolder);

// The previous build, kept beside the program until the new one has reached its first window.
WString PreviousBuildPath(const char16_t* programPath);

} // namespace Volux
