/*
 * Holds resources as shared memory blocks in a hash keyed by a stored name: the normalised name,
 * lower-cased, with the archive's source extension appended when it does not already end with it.
 * Writes, deletes and lookups all take the archive lock and resolve the name through StoredName
 * first, so every caller maps a name to the same entry. Open fills the archive from a packed
 * buffer by calling WriteResource once per record. A resource's short name is added to the
 * manifest's index when its entry is first made and removed when the entry is deleted or freed.
 */
#include "Storage/MemArchive.h"

#include <cstring>

#include "Common/Compression.h"
#include "Common/EngineContext.h"
#include "Common/LittleEndian.h"
#include "Common/Memory.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

MemArchive::MemArchive(CriticalSection* lock, const char16_t* name, const char16_t* source)
    : DataArchive(lock, name, source), mEntries(397) {}

namespace {

// Resources made in memory are not in the manifest: their short names are kept in its index
// while they exist, so a bare file name finds them as it finds listed ones.
void IndexShortName(const WString& stored, bool present) {
    ResourceManifest* manifest = EngineContext::Get().nameResolver;
    if (manifest == nullptr)
        return;
    if (present)
        manifest->AddShortName(stored);
    else
        manifest->RemoveShortName(stored);
}

} // namespace

// Freeing the entries here takes every short name this archive added back out of the manifest's
// index.
MemArchive::~MemArchive() { FreeEntries(); }

void MemArchive::FreeEntries() {
    // Each entry drops its index name and this archive's reference to its block before the whole
    // hash is cleared at once.
    for (auto* node = mEntries.First(); node != nullptr; node = Hash<WString, Entry>::Next(node)) {
        IndexShortName(node->value.name, false);
        ReleaseShared(node->value.block);
    }
    mEntries.Clear();
}

// For example, with mSource "png", a name that normalises to "Ui/Icon" is stored as "ui/icon.png",
// and "ui/icon.png" stays unchanged. The second ToLower lowers the appended source text as well.
WString MemArchive::StoredName(const char16_t* name) const {
    WString stored = NormalName(name);
    stored.ToLower();
    if (!mSource.IsEmpty()) {
        WString extension = Path::FileExtension(stored);
        if (extension.Compare(mSource, false) != 0) {
            stored.AppendChar(u'.');
            stored.Append(mSource);
            stored.ToLower();
        }
    }
    return stored;
}

IDataStream* MemArchive::MakeStream(const Entry& entry, const char16_t* streamName) {
    return new MemStream(mLock, streamName, entry.block, int(entry.length), entry.checksum);
}

IDataStream* MemArchive::OpenStream(const char16_t* name) {
    ArchiveLock hold(mLock);
    WString stored = StoredName(name);
    Entry* entry = mEntries.Find(stored);
    if (entry == nullptr)
        return nullptr;
    // With mNamedByArchive set, the stream is named by joining the archive name with the stored
    // name; otherwise it carries the stored name alone.
    return MakeStream(*entry, mNamedByArchive ? Path::JoinPath(mName, entry->name) : entry->name);
}

// A zero length stores a null block. If the copy or the insert fails, the result is false and any
// existing entry keeps its old contents. Insert returns the existing entry on a repeated name, so
// a second write replaces the data in place.
bool MemArchive::WriteResource(const char16_t* name, const void* bytes, _dword length, const Md5Digest& checksum) {
    ArchiveLock hold(mLock);
    WString stored = StoredName(name);
    void* block = nullptr;
    if (length > 0) {
        block = AllocSharedCopy(bytes, length);
        if (block == nullptr)
            return false;
    }
    Entry* entry = mEntries.Insert(stored);
    if (entry == nullptr) {
        ReleaseShared(block);
        return false;
    }
    // A replaced resource keeps its one place in the manifest's file-name index.
    bool made = entry->name.IsEmpty();
    // Streams already open keep the old block through their own reference.
    ReleaseShared(entry->block);
    entry->name = stored;
    entry->block = block;
    entry->length = length;
    entry->checksum = checksum;
    if (made)
        IndexShortName(stored, true);
    return true;
}

// The block reference and the index name are dropped before the hash entry goes, while the entry
// is still readable.
bool MemArchive::DeleteResource(const char16_t* name) {
    ArchiveLock hold(mLock);
    WString stored = StoredName(name);
    Entry* entry = mEntries.Find(stored);
    if (entry == nullptr)
        return false;
    ReleaseShared(entry->block);
    IndexShortName(stored, false);
    return mEntries.Remove(stored);
}

bool MemArchive::GetResourceInfo(const char16_t* name, _dword& length, Md5Digest& checksum) {
    ArchiveLock hold(mLock);
    Entry* entry = mEntries.Find(StoredName(name));
    if (entry == nullptr)
        return false;
    length = entry->length;
    checksum = entry->checksum;
    return true;
}

bool MemArchive::HasResource(const char16_t* name) {
    ArchiveLock hold(mLock);
    return mEntries.Find(StoredName(name)) != nullptr;
}

// Returns the number of entries visited, or -1 as soon as the callback returns false. A null
// callback just counts the entries.
int MemArchive::Enumerate(EnumerateCallback callback, void* arg1, void* arg2) {
    ArchiveLock hold(mLock);
    int count = 0;
    for (auto* node = mEntries.First(); node != nullptr; node = Hash<WString, Entry>::Next(node)) {
        if (callback != nullptr && !callback(node->value.name, arg1, arg2))
            return -1;
        count++;
    }
    return count;
}

// After UnpackBuffer, each record is 4 skipped bytes, a little-endian UTF-16 name ending in a zero
// unit, a 32-bit little-endian data length, then the data. For example, name "ab" with 3 bytes
// takes 4+6+4+3 = 17 bytes. Records read before a truncated one stay written even though the
// result is false. An empty input writes nothing and succeeds when UnpackBuffer accepts it. Every
// resource loaded this way gets an empty Md5Digest.
bool MemArchive::Open(const void* bytes, _dword length) {
    ByteBuffer blob;
    if (length > 0 && !blob.Attach(bytes, length, true))
        return false;
    if (!UnpackBuffer(blob))
        return false;
    const _byte* p = blob.data;
    _dword size = blob.size, at = 0;
    while (at < size) {
        if (size - at < 4)
            return false;
        at += 4;  // the name length is not trusted; the name ends at its zero unit
        WString name;
        for (;;) {
            if (size - at < 2)
                return false;
            char16_t c = char16_t(ReadU16LE(p + at));
            at += 2;
            if (c == 0)
                break;
            name.AppendChar(c);
        }
        if (size - at < 4)
            return false;
        _dword dataLength = ReadU32LE(p + at);
        at += 4;
        if (dataLength > size - at)
            return false;
        if (!WriteResource(name, p + at, dataLength, Md5Digest()))
            return false;
        at += dataLength;
    }
    return true;
}

} // namespace Volux
