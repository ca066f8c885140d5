/*
 * Serves a read-only archive over one pack file whose table of contents comes from a manifest
 * handed to Open, not from the file itself. Open positions the file, keeps each usable manifest
 * entry with its offset made absolute, and later lookups normalize the name and search that table.
 * OpenStream hands out PackStreams that read through the archive's shared file and lock and
 * register with the archive. Every method holds the archive lock.
 */
#include "Storage/ChunkArchive.h"

#include "Common/Log.h"
#include "Storage/ResourceManager.h"

namespace Volux {

ChunkArchive::ChunkArchive(CriticalSection* lock, const char16_t* name) : PackArchive(lock, name, nullptr) {}

bool ChunkArchive::Open(const char16_t* path, bool writable, _dword startOffset, _dword reserved,
                        const ResourceList* manifest) {
    ArchiveLock hold(mLock);
    // Writable opens are refused outright; the file is opened for reading and sought to
    // startOffset.
    if (writable || !OpenPackFile(mFile, path, false, startOffset))
        return false;
    mStartOffset = startOffset;
    mReserved = reserved;
    // Emptied first so a second Open does not mix two manifests.
    mEntries.Clear();
    if (manifest != nullptr) {
        for (_dword i = 0; i < manifest->Count(); i++) {
            const ResourceListEntry& entry = manifest->Entry(i);
            // Entries with a negative offset or length are dropped, so the later casts to _dword
            // never see a negative value.
            if (entry.offset < 0 || entry.length < 0)
                continue;
            // The offset is stored absolute: an entry at 100 with startOffset 4096 is kept as 4196
            // and used directly as the stream's base.
            mEntries.Add(entry.name, entry.length, int(_dword(entry.offset) + startOffset), entry.checksum);
        }
    }
    return true;
}

IDataStream* ChunkArchive::OpenStream(const char16_t* name) {
    ArchiveLock hold(mLock);
    const ResourceListEntry* entry = mEntries.Find(NormalName(name));
    if (entry == nullptr)
        return nullptr;
    if (logMainThreadLoads && IsMainThread())
        PrintLine(u"[RM] Load resource in main thread : %ls", NonNull(name));
    // Passing this registers the stream with the archive so it can be detached later; false means
    // the bytes are read unscrambled.
    return new PackStream(mLock, Path::JoinPath(mName, NormalName(name)), &mFile, _dword(entry->offset), entry->length,
                          entry->checksum, false, this);
}

bool ChunkArchive::GetResourceInfo(const char16_t* name, _dword& length, Md5Digest& checksum) {
    ArchiveLock hold(mLock);
    const ResourceListEntry* entry = mEntries.Find(NormalName(name));
    if (entry == nullptr)
        return false;
    length = _dword(entry->length);
    checksum = entry->checksum;
    return true;
}

bool ChunkArchive::HasResource(const char16_t* name) {
    ArchiveLock hold(mLock);
    return mEntries.Find(NormalName(name)) != nullptr;
}

int ChunkArchive::Enumerate(EnumerateCallback callback, void* arg1, void* arg2) {
    ArchiveLock hold(mLock);
    int count = 0;
    for (_dword i = 0; i < mEntries.Count(); i++) {
        // A callback that returns false ends the walk with -1 instead of a count; a null callback
        // only counts the entries.
        if (callback != nullptr && !callback(mEntries.Entry(i).name, arg1, arg2))
            return -1;
        count++;
    }
    return count;
}

} // namespace Volux
