/*
 * Runs an archive over a writable root folder, optionally layered on a read-only source that is
 * either a folder or a packed resource list. Names are mapped first: "<" names go through the
 * manifest, every name is normalized, and names leaving the folders are refused. Lookups then try
 * the root before the read-only source. A resource that lives only in the read-only source cannot
 * be removed, so deleting it adds its lowercased name to a deleted set; the set is saved to a file
 * under the root and read back by Open, which must run before lookups so the list, deleted set and
 * manifest are loaded. Each public method holds the archive lock.
 */
#include "Storage/DiskArchive.h"

#include "Common/Compression.h"
#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

namespace {

// The deleted list is names, one a line; a list larger than this is not the system's.
constexpr _dword _MAX_DELETED_LIST = 16u << 20;
// Pieces the deleted list is written in.
constexpr int _DELETED_PIECE = 102400;

// Shared by FileSystem::Walk and the list loop; stopped latches once the callback refuses, and
// skipDeleted is set only for the read-only pass, so files in the root are never filtered.
struct WalkState {
    EnumerateCallback callback;
    void* arg1;
    void* arg2;
    int count;
    bool stopped;
    const DiskArchive* skipDeleted;
};

void WalkOne(const char16_t* relative, void* context, void*) {
    WalkState& state = *static_cast<WalkState*>(context);
    // Walk keeps calling after a refusal, so later names are ignored here.
    if (state.stopped)
        return;
    if (state.skipDeleted != nullptr && state.skipDeleted->IsDeleted(relative))
        return;
    if (state.callback != nullptr && !state.callback(relative, state.arg1, state.arg2)) {
        state.stopped = true;
        return;
    }
    state.count++;
}

WString Joined(const WString& folder, const char16_t* name) {
    // An empty folder leaves the name as it is, so a rootless archive uses names as paths;
    // otherwise "data" and "a\b" give "data\a\b".
    if (folder.IsEmpty())
        return WString(name);
    return Format(u"%ls\\%ls", folder.Text(), name);
}

} // namespace

DiskArchive::DiskArchive(CriticalSection* lock, const char16_t* name, const char16_t* root,
                         const char16_t* readOnlySource)
    : DataArchive(lock, name, readOnlySource), mRoot(NonNull(root)), mReadOnly(NonNull(readOnlySource)),
      mDeleted(397) {
    // Kept without a trailing backslash so Joined adds exactly one.
    Text::ReplaceChar(mRoot.text, u'/', u'\\');
    mRoot.TrimRight(u"\\");
}

bool DiskArchive::Create() {
    ArchiveLock hold(mLock);
    // An empty root counts as created.
    return mRoot.IsEmpty() || FileSystem::IsDirectory(mRoot) || FileSystem::CreateDirectories(mRoot);
}

bool DiskArchive::Open(const ByteBuffer* manifestBuffer) {
    ArchiveLock hold(mLock);
    mDirty = false;
    if (!mRoot.IsEmpty() && !FileSystem::IsDirectory(mRoot))
        return false;
    if (!mReadOnly.IsEmpty()) {
        if (ReadOnlyIsList()) {
            // The list file is named by the source text after its first character, plus ".asset".
            WString listPath = Format(u"%ls.asset", mReadOnly.Text() + 1);
            ByteBuffer list;
            // The list must read, unpack and load, or Open fails.
            if (!FileSystem::ReadFile(listPath, list) || !UnpackBuffer(list) || !mReadOnlyList.Load(list.data, list.size))
                return false;
            PrintLine(u"[RM] Load R/O resource list : %ls, %d", listPath.Text(), int(mReadOnlyList.Count()));
        } else if (!FileSystem::IsDirectory(mReadOnly)) {
            return false;
        }
        ByteBuffer deleted;
        WString deletedPath = Format(u"%ls/volux3d.deleted", mRoot.Text());
        File file;
        // A missing or oversized deleted list is ignored and the set is left as it was.
        if (file.Open(deletedPath, File::_READ) && file.Size() <= _MAX_DELETED_LIST && file.ReadAll(deleted)) {
            WString line;
            // The index runs one past the end with a made-up newline, so a last line without one
            // is kept; CR and LF both end a line, the empty line between them is skipped, and zero
            // bytes are dropped.
            for (_dword i = 0; i <= deleted.size; i++) {
                char c = i < deleted.size ? char(deleted.data[i]) : '\n';
                if (c == '\n' || c == '\r') {
                    if (!line.IsEmpty())
                        mDeleted.Insert(NormalName(line).ToLower(), true);
                    line = u"";
                } else if (c != 0) {
                    line.AppendChar(char16_t(_byte(c)));
                }
            }
        }
    }
    if (manifestBuffer != nullptr && manifestBuffer->size > 0) {
        ByteBuffer copy;
        // A manifest that does not unpack fails Open.
        if (!copy.Attach(manifestBuffer->data, manifestBuffer->size, true) || !UnpackBuffer(copy))
            return false;
        mManifest.Load(copy.data, copy.size);
        mVersion = mManifest.Version();
    }
    return true;
}

WString DiskArchive::MapName(const char16_t* name, const ResourceListEntry** entry) const {
    if (entry != nullptr)
        *entry = nullptr;
    WString mapped;
    // Names starting with '<' are looked up in the manifest; a hit maps to the entry's name, and a
    // miss falls back to the name itself.
    if (NonNull(name)[0] == u'<') {
        const ResourceListEntry* found = mManifest.Find(name);
        if (found != nullptr) {
            if (entry != nullptr)
                *entry = found;
            mapped = NormalName(found->name);
        }
    }
    if (mapped.IsEmpty())
        mapped = NormalName(name);
    // A name from a zip or a manifest may try to leave the archive's folders ("..\x",
    // "C:\x"); only the rootless archive of direct file access takes any path.
    if ((!mRoot.IsEmpty() || !mReadOnly.IsEmpty()) && LeavesFolder(mapped)) {
        PrintBoth(u"[RM] Name leaves the archive's folder, refused: %ls", mapped.Text());
        return WString();
    }
    return mapped;
}

bool DiskArchive::LeavesFolder(const char16_t* name) {
    name = NonNull(name);
    // Refused if rooted with a backslash, holding a colon anywhere, or having a ".." component:
    // "a\..\b" is refused, "a..b" and "..x" are not.
    if (name[0] == u'\\' || Text::FindChar(name, u':') >= 0)
        return true;
    int length = Text::Length(name);
    // The bound includes the end so the last component is checked too.
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && name[end] != u'\\')
            end++;
        if (end - start == 2 && name[start] == u'.' && name[start + 1] == u'.')
            return true;
        start = end + 1;
    }
    return false;
}

WString DiskArchive::UnderRoot(const char16_t* name) const { return Joined(mRoot, name); }
WString DiskArchive::UnderReadOnly(const char16_t* name) const { return Joined(mReadOnly, name); }

bool DiskArchive::IsDeleted(const char16_t* name) const {
    // Lowercased so deleted names match regardless of case.
    WString lower = NormalName(name);
    lower.ToLower();
    return mDeleted.Find(lower) != nullptr;
}

IDataStream* DiskArchive::OpenStream(const char16_t* name) {
    ArchiveLock hold(mLock);
    WString mapped = MapName(name);
    if (mapped.IsEmpty())
        return nullptr;
    File* file = new File();
    // The root copy wins; a read-only folder is tried only when the name is not deleted, and a
    // list source gives no stream here.
    if (!file->Open(UnderRoot(mapped), File::_READ)) {
        bool fromReadOnly = !mReadOnly.IsEmpty() && !ReadOnlyIsList() && !IsDeleted(mapped) &&
                            file->Open(UnderReadOnly(mapped), File::_READ);
        if (!fromReadOnly) {
            delete file;
            return nullptr;
        }
    }
    // The DiskStream takes ownership of the file.
    return new DiskStream(mLock, Path::JoinPath(mName, mapped), file);
}

bool DiskArchive::WriteResource(const char16_t* name, const void* bytes, _dword length, const Md5Digest&) {
    ArchiveLock hold(mLock);
    WString mapped = MapName(name);
    if (mapped.IsEmpty())
        return false;
    // Writes always go under the root, never into the read-only source.
    return FileSystem::WriteFile(UnderRoot(mapped), bytes, length);
}

bool DiskArchive::SaveDeletedList() {
    File file;
    // Rewritten from the whole set on each save.
    if (!file.Open(Format(u"%ls/volux3d.deleted", mRoot.Text()), File::_CREATE))
        return false;
    WString piece;
    bool ok = true;
    for (auto* node = mDeleted.First(); node != nullptr; node = Hash<WString, bool>::Next(node)) {
        if (!piece.IsEmpty())
            piece.AppendChar(u'\n');
        piece.Append(node->key);
        // Flushed in pieces once the text reaches _DELETED_PIECE units; a failed write does not
        // stop the rest but makes the result false.
        if (piece.Length() >= _DELETED_PIECE) {
            ok = file.WriteText(piece, 2) && ok;
            piece = u"";
        }
    }
    if (!piece.IsEmpty())
        ok = file.WriteText(piece, 2) && ok;
    return ok;
}

bool DiskArchive::DeleteResource(const char16_t* name) {
    ArchiveLock hold(mLock);
    WString mapped = MapName(name);
    if (mapped.IsEmpty())
        return false;
    WString rooted = UnderRoot(mapped);
    // A root copy, or no read-only source at all, means a real delete from disk.
    if (mReadOnly.IsEmpty() || FileSystem::IsFile(rooted))
        return FileSystem::DeleteFile(rooted);
    // A name already hidden, or absent from the source, cannot be deleted again.
    if (IsDeleted(mapped))
        return false;
    bool present = ReadOnlyIsList() ? mReadOnlyList.Find(mapped) != nullptr : FileSystem::IsFile(UnderReadOnly(mapped));
    if (!present)
        return false;
    WString lower = mapped;
    lower.ToLower();
    mDeleted.Insert(lower, true);
    // The set changes even when saving fails.
    SaveDeletedList();
    // The read-only copy stays on disk; a bare file name must no longer lead to it.
    if (ResourceManifest* manifest = EngineContext::Get().nameResolver)
        manifest->DropListedShortName(mapped);
    return true;
}

bool DiskArchive::HasResource(const char16_t* name) {
    ArchiveLock hold(mLock);
    WString mapped = MapName(name);
    if (mapped.IsEmpty())
        return false;
    if (FileSystem::IsFile(UnderRoot(mapped)))
        return true;
    // The deleted set hides only the read-only side; a root copy written later is still found
    // above.
    if (mReadOnly.IsEmpty() || IsDeleted(mapped))
        return false;
    if (ReadOnlyIsList())
        return mReadOnlyList.Find(mapped) != nullptr;
    return FileSystem::IsFile(UnderReadOnly(mapped));
}

bool DiskArchive::GetResourceInfo(const char16_t* name, _dword& length, Md5Digest& checksum) {
    ArchiveLock hold(mLock);
    const ResourceListEntry* entry = nullptr;
    WString mapped = MapName(name, &entry);
    if (mapped.IsEmpty())
        return false;
    WString path = UnderRoot(mapped);
    if (!FileSystem::IsFile(path)) {
        if (mReadOnly.IsEmpty() || IsDeleted(mapped))
            return false;
        if (ReadOnlyIsList()) {
            const ResourceListEntry* listed = mReadOnlyList.Find(mapped);
            if (listed == nullptr)
                return false;
            // A listed entry that carries a digest answers without reading the file; otherwise the
            // file is read from the folder named by the source text after its first character.
            if (!listed->checksum.IsZero()) {
                length = _dword(listed->length);
                checksum = listed->checksum;
                return true;
            }
            path = Joined(WString(mReadOnly.Text() + 1), mapped);
        } else {
            path = UnderReadOnly(mapped);
        }
    }
    ByteBuffer bytes;
    if (!FileSystem::ReadFile(path, bytes))
        return false;
    length = bytes.size;
    // A manifest digest is preferred over computing one; the length still comes from the file.
    if (entry != nullptr && !entry->checksum.IsZero()) {
        checksum = entry->checksum;
        return true;
    }
    // The checksum of a resource is the digest of its packed form.
    if (!PackBuffer(bytes, true))
        return false;
    checksum = ComputeMd5(bytes.data, bytes.size);
    return true;
}

int DiskArchive::Enumerate(EnumerateCallback callback, void* arg1, void* arg2) {
    ArchiveLock hold(mLock);
    WalkState state{callback, arg1, arg2, 0, false, nullptr};
    // The root is walked first, then the read-only source with deleted names skipped.
    if (!mRoot.IsEmpty())
        FileSystem::Walk(mRoot, true, &WalkOne, &state, nullptr);
    if (!mReadOnly.IsEmpty() && !state.stopped) {
        state.skipDeleted = this;
        if (ReadOnlyIsList()) {
            for (_dword i = 0; i < mReadOnlyList.Count() && !state.stopped; i++)
                WalkOne(mReadOnlyList.Entry(i).name, &state, nullptr);
        } else {
            FileSystem::Walk(mReadOnly, true, &WalkOne, &state, nullptr);
        }
    }
    // -1 when the callback stopped the walk, otherwise the number of names it accepted.
    return state.stopped ? -1 : state.count;
}

} // namespace Volux
