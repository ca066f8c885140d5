/*
 * Gathers an install folder's cache files and deletes them. CacheFiles builds one list from the
 * loader library, the fixed names and the patterns built from resName, then walks the folder,
 * passing a Collect to CollectArchive. AddIfPresent keeps only existing files and drops repeats,
 * so a file that matches both a pattern and the walk is listed once. CleanCache deletes whatever
 * that list holds.
 */
#include "launcher/CacheCleaning.h"

#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "launcher/InstallFolder.h"

namespace Volux {

namespace {

// True for a name that begins with resName in any case and whose last extension is "lod" or
// contains "qod". With resName "game", "Game01.QOD2" matches and "game.txt" does not.
bool IsCacheArchiveName(const char16_t* name, const char16_t* resName) {
    if (!Text::StartsWith(name, resName, false))
        return false;
    const int dot = Text::FindLastChar(name, u'.');
    if (dot < 0)
        return false;
    WString extension(name + dot + 1);
    extension.ToLower();
    return extension == u"lod" || extension.FindText(u"qod") >= 0;
}

struct Collect {
    const char16_t* folder;
    const char16_t* resName;
    Array<WString>* files;
};

void AddIfPresent(Array<WString>& files, const WString& path) {
    if (!FileSystem::IsFile(path))
        return;
    // Paths are compared with the file system's own case rule, so "A.qod" and "a.qod" count as one
    // only where names ignore case.
    for (_dword i = 0; i < files.Count(); i++) {
        if (files[i].Compare(path, !FileSystem::NamesIgnoreCase()) == 0)
            return;
    }
    files.Append(path);
}

void CollectArchive(const char16_t* relativeName, void* context, void*) {
    Collect* collect = static_cast<Collect*>(context);
    if (IsCacheArchiveName(relativeName, collect->resName))
        AddIfPresent(*collect->files, Format(u"%ls\\%ls", collect->folder, relativeName));
}

} // namespace

Array<WString> CacheFiles(const char16_t* installFolder, const char16_t* resName, bool loaderFileSet) {
    Array<WString> files;
    const char16_t* folder = NonNull(installFolder);
    // An empty folder yields no files, so no path is ever built from the bare root.
    if (folder[0] == 0)
        return files;
    if (!loaderFileSet)
        AddIfPresent(files, Format(u"%ls\\volux3d.lod", folder));
    static const char16_t* const fixed[] = {u"volux3d.qob",      u"@volux3d.qob",    u"voluxmclient.tmp",
                                            u"voluxnotifier.exe", u"voluxsetup.exe", u"loading.swf"};
    for (const char16_t* name : fixed)
        AddIfPresent(files, Format(u"%ls\\%ls", folder, name));
    const char16_t* res = NonNull(resName);
    if (res[0] == 0 || !IsPlainName(res))
        return files;
    static const char16_t* const patterns[] = {u"%ls\\%ls.qob", u"%ls\\@%ls.qob", u"%ls\\%ls.qoc", u"%ls\\%ls.qod",
                                               u"%ls\\%ls.shr"};
    for (const char16_t* pattern : patterns)
        AddIfPresent(files, Format(pattern, folder, res));
    Collect collect{folder, res, &files};
    FileSystem::Walk(folder, false, &CollectArchive, &collect, nullptr);
    return files;
}

int CleanCache(const char16_t* installFolder, const char16_t* resName, bool loaderFileSet) {
    Array<WString> files = CacheFiles(installFolder, resName, loaderFileSet);
    int deleted = 0;
    for (_dword i = 0; i < files.Count(); i++) {
        // The read-only flag is cleared first so that such files can go too. A failed delete is
        // not counted and does not stop the loop.
        FileSystem::SetReadOnly(files[i], false);
        if (FileSystem::DeleteFile(files[i]))
            deleted++;
    }
    PrintLine(u"[MC] Clean cache in %ls: %d of %d files deleted", NonNull(installFolder), deleted,
              int(files.Count()));
    return deleted;
}

} // namespace Volux
