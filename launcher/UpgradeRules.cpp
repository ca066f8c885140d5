#include "launcher/UpgradeRules.h"

#include "Common/StringFormatter.h"
#include "Platform/File.h"

namespace Volux {

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool IsDigestOf(const char16_t* text, int length) {
    if (length != _DIGEST_CHARS)
        return false;
    for (int i = 0; i < length; i++) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

// '/' as '\' and no trailing separator, so two spellings of one folder compare equal.
WString FolderKey(const char16_t* folder) {
    WString key(NonNull(folder));
    key.ReplaceAll(u"/", u"\\");
    key.TrimRightChar(u'\\');
    return key;
}

bool SameName(const char16_t* a, const char16_t* b) { return Text::Compare(a, b, !FileSystem::NamesIgnoreCase()) == 0; }

// A full path made only of real names: no empty, "." or ".." part after its root, so the folder
// it names is the folder it is compared as.
bool HasPlainParts(const WString& path) {
    if (!FileSystem::IsFullPath(path.Text()))
        return false;
    const char16_t* text = path.Text();
    const int length = path.Length();
    int start = 0;
    // A share ("\\server\share") begins with two separators; anything else has at most one.
    while (start < length && start < 2 && text[start] == u'\\')
        start++;
    for (int i = start; i <= length; i++) {
        if (i < length && text[i] != u'\\')
            continue;
        const int n = i - start;
        const bool dots = (n == 1 && text[start] == u'.') || (n == 2 && text[start] == u'.' && text[start + 1] == u'.');
        if (n == 0 || dots)
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

bool ReadDigestText(const WString& received, WString& digest) {
    WString text(received.Text());
    text.Trim(u" \t\r\n");
    if (!IsDigestOf(text.Text(), text.Length()))
        return false;
    digest = text.ToLower();
    return true;
}

WString UpgradeBuildPath(const char16_t* profile, const char16_t* appName, const char16_t* fileName,
                         const char16_t* digest) {
    return Format(u"%ls\\volux\\%ls\\%ls[%ls].exe", NonNull(profile), NonNull(appName), NonNull(fileName),
                  NonNull(digest));
}

bool IsUpgradeBuildPath(const char16_t* path, const char16_t* profile, const char16_t* appName,
                        const char16_t* fileName) {
    const WString given = FolderKey(path);
    if (!HasPlainParts(given))
        return false;
    // Built with a digest of the right length and then compared around it.
    const WString shape = FolderKey(UpgradeBuildPath(profile, appName, fileName, u"").Text());
    const int open = shape.Length() - int(sizeof("].exe") - 1);  // the position of ']' in the shape
    if (given.Length() != shape.Length() + _DIGEST_CHARS)
        return false;
    const WString head(given.Text(), open);
    const WString tail(given.Text() + open + _DIGEST_CHARS);
    return SameName(head.Text(), WString(shape.Text(), open).Text()) && SameName(tail.Text(), shape.Text() + open) &&
           IsDigestOf(given.Text() + open, _DIGEST_CHARS);
}

WString CommandLinePath(const char16_t* text) {
    WString path(NonNull(text));
    path.Trim(u" ");
    const int length = path.Length();
    if (length >= 2 && path[0] == u'"' && path[length - 1] == u'"')
        return WString(path.Text() + 1, length - 2);
    return path;
}

bool IsCopyTarget(const char16_t* path, const char16_t* exeName, const char16_t* installFolder,
                  const char16_t* moduleFolder) {
    const WString given = FolderKey(path);
    if (!HasPlainParts(given) || Text::Length(exeName) == 0)
        return false;
    if (!SameName(Path::FileNameOf(given.Text()), exeName))
        return false;
    const WString folder = FolderKey(Path::DirectoryOf(given.Text(), true).Text());
    for (const char16_t* allowed : {installFolder, moduleFolder}) {
        const WString key = FolderKey(allowed);
        if (!key.IsEmpty() && SameName(folder.Text(), key.Text()))
            return true;
    }
    return false;
}

WString PreviousBuildPath(const char16_t* programPath) { return Format(u"%ls.old", NonNull(programPath)); }

} // namespace Volux
