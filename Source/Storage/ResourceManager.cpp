/*
 * Keeps a list of mounted resource archives (disk folders, hash, chunk, memory and zip archives)
 * behind one lock, and answers requests for named resources by searching them. Every Create/Open
 * method builds an archive, tries to open it, logs the outcome and hands it to Mount, which keeps
 * it on success and deletes it on failure. Open, write, delete, exists and info requests are each
 * packed into a Request and run through FindAndApply. FindAndApply picks archives in a fixed order
 * and falls back to plain files on disk. TryArchive retries bare names through the manifest or the
 * search paths. Loading, copying, moving and comparing are built on OpenStream plus stream reads.
 * Streams are released under mLock, the lock every archive also receives.
 */
#include "Storage/ResourceManager.h"

#include <cstring>

#include "Common/Compression.h"
#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Storage/ChunkArchive.h"
#include "Storage/DiskArchive.h"
#include "Storage/HashArchive.h"
#include "Storage/MemArchive.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

bool logMainThreadLoads = false;

namespace {

// Printed above and below the stream-leak warning, so the warning stands out in the log.
const char16_t _RULE[] = u"----------------------------------------------------------------------------";

// Enumerate callback: arg1 must point to an Array<WString>, and each reported name is appended to
// it. It returns true for every name.
bool CollectName(const char16_t* name, void* arg1, void*) {
    static_cast<Array<WString>*>(arg1)->Append(WString(name));
    return true;
}

// True when the name already carries a backslash-separated folder. TryArchive then tries it only
// as given, never under a search path.
bool HasFolderPart(const char16_t* name) { return Text::FindChar(name, u'\\') >= 0; }

// Names that every archive resolves alike: the same path, whatever the case or separators.
bool SameName(const char16_t* a, const char16_t* b) {
    return Text::Compare(DataArchive::NormalName(a), DataArchive::NormalName(b), false) == 0;
}

} // namespace

// Registers this instance only if no manager is registered yet. A second instance works but stays
// unregistered, so GetResourceManager keeps returning the first one.
ResourceManager::ResourceManager() {
    EngineContext& context = EngineContext::Get();
    if (context.resourceManager == nullptr)
        context.resourceManager = this;
}

// Live streams are counted before the archives are unmounted. The count therefore covers streams
// that callers still hold, not ones freed by UnmountAll.
ResourceManager::~ResourceManager() {
    int leaks = DataStream::LiveCount();
    if (leaks != 0) {
        PrintBoth(u"%ls", _RULE);
        PrintBoth(u"[RD] Caution! DataStream leaks : %d", leaks);
        PrintBoth(u"%ls", _RULE);
    } else {
        PrintLine(u"[RD] Congratulations! No data stream leaks!");
    }
    UnmountAll();
    EngineContext& context = EngineContext::Get();
    // Unregisters only if this instance is the registered one, so destroying an unregistered extra
    // manager leaves the context untouched.
    if (context.resourceManager == this)
        context.resourceManager = nullptr;
}

// The constructor stores the new object in the context, which is why the result of new is not kept
// here. Nothing in this function ever deletes it.
IResourceManager* GetResourceManager() {
    EngineContext& context = EngineContext::Get();
    if (context.resourceManager == nullptr) {
        new ResourceManager();
        PrintLine(u"[KL] ResourceManager Created");
    }
    return context.resourceManager;
}

// Opens the source hash file read-only and the target writable, both under empty names, copies the
// source's entries into the target, then unmounts both. The target is unmounted whether or not the
// copy succeeded.
bool MergeHashArchiveFile(IResourceManager& manager, const char16_t* from, const char16_t* to) {
    IDataArchive* pack = manager.OpenHashArchive(u"", from, false, 0, 0, 0);
    if (pack == nullptr)
        return false;
    IDataArchive* installed = manager.OpenHashArchive(u"", to, true, 0, 0, 0);
    bool ok = installed != nullptr;
    if (ok) {
        // Each copied resource may take a slot before its old version frees one.
        int count = pack->Enumerate(nullptr, nullptr, nullptr);
        // A negative count, where enumeration failed, reserves zero slots instead of wrapping to a
        // huge unsigned value. The copy runs only if the reservation succeeds.
        ok = static_cast<HashArchive*>(installed)->ReserveSlots(_dword(count > 0 ? count : 0)) &&
             manager.CopyArchiveContents(pack, installed);
        manager.UnmountArchive(installed);
    }
    manager.UnmountArchive(pack);
    return ok;
}

// ---- mounting

IDataArchive* ResourceManager::Mount(IDataArchive* archive, bool opened) {
    // A failed open never stays mounted. Successful archives are appended, so the newest sits
    // last, and FindAndApply's backward loops give it priority.
    if (!opened) {
        delete archive;
        return nullptr;
    }
    ScopedLock hold(mLock);
    mArchives.Append(archive);
    return archive;
}

IDataArchive* ResourceManager::CreateDiskArchive(const char16_t* name, const char16_t* root) {
    // A created disk archive has no read-only source, unlike OpenDiskArchive.
    DiskArchive* archive = new DiskArchive(&mLock, name, root, nullptr);
    bool ok = archive->Create();
    if (ok)
        PrintLine(u"[RM] Create disk archive successful : %ls => %ls", NonNull(root), NonNull(name));
    else
        PrintBoth(u"[RM] Create disk archive failed : %ls => %ls", NonNull(root), NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::CreateHashArchive(const char16_t* name, const char16_t* writablePath,
                                                 const char16_t* baseFilePath, _dword itemCount) {
    HashArchive* archive = new HashArchive(&mLock, name);
    // The base file opens read-only first. If it fails, the short-circuit skips Create and the
    // whole archive is deleted by Mount.
    bool ok = archive->Open(baseFilePath, false, 0) && archive->Create(writablePath, itemCount);
    if (ok)
        PrintLine(u"[RM] Create hash archive successful : %ls, %ls, %ls", NonNull(writablePath), NonNull(baseFilePath),
                  NonNull(name));
    else
        PrintBoth(u"[RM] Create hash archive failed : %ls, %ls, %ls", NonNull(writablePath), NonNull(baseFilePath),
                  NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::CreateHashArchive(const char16_t* name, const char16_t* path, _dword itemCount) {
    HashArchive* archive = new HashArchive(&mLock, name);
    bool ok = archive->Create(path, itemCount);
    if (ok)
        PrintLine(u"[RM] Create hash archive successful : %ls => %ls", NonNull(path), NonNull(name));
    else
        PrintBoth(u"[RM] Create hash archive failed : %ls => %ls", NonNull(path), NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::CreateMemArchive(const char16_t* name, const char16_t* source) {
    // A memory archive has no open step that can fail, so it is always mounted and always logged
    // as successful.
    MemArchive* archive = new MemArchive(&mLock, name, source);
    PrintLine(u"[RM] Create memory archive successful : %ls", NonNull(name));
    return Mount(archive, true);
}

IDataArchive* ResourceManager::OpenDiskArchive(const char16_t* name, const char16_t* root,
                                               const char16_t* readOnlySource, const ByteBuffer* manifestBuffer) {
    DiskArchive* archive = new DiskArchive(&mLock, name, root, readOnlySource);
    bool ok = archive->Open(manifestBuffer);
    if (ok)
        PrintLine(u"[RM] Open disk archive successful : %ls, %ls, %ls", NonNull(root), NonNull(readOnlySource),
                  NonNull(name));
    else
        PrintBoth(u"[RM] Open disk archive failed : %ls, %ls, %ls", NonNull(root), NonNull(readOnlySource),
                  NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::OpenHashArchive(const char16_t* name, const char16_t* writablePath,
                                               const char16_t* baseFilePath, _dword needCount) {
    HashArchive* archive = new HashArchive(&mLock, name);
    // Same pairing as CreateHashArchive, except the writable layer is opened with room for
    // needCount items instead of being created.
    bool ok = archive->Open(baseFilePath, false, 0) && archive->Open(writablePath, true, needCount);
    if (ok)
        PrintLine(u"[RM] Open hash archive successful : %ls, %ls, %ls", NonNull(writablePath), NonNull(baseFilePath),
                  NonNull(name));
    else
        PrintBoth(u"[RM] Open hash archive failed : %ls, %ls, %ls", NonNull(writablePath), NonNull(baseFilePath),
                  NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::OpenHashArchive(const char16_t* name, const char16_t* path, bool writable,
                                               _dword needCount, _dword startOffset, _dword reserved) {
    HashArchive* archive = new HashArchive(&mLock, name);
    bool ok = archive->Open(path, writable, needCount, startOffset, reserved);
    if (ok)
        PrintLine(u"[RM] Open hash archive successful : %ls => %ls", NonNull(path), NonNull(name));
    else
        PrintBoth(u"[RM] Open hash archive failed : %ls => %ls", NonNull(path), NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::OpenChunkArchive(const char16_t* name, const char16_t* path, bool writable,
                                                _dword startOffset, _dword reserved) {
    ChunkArchive* archive = new ChunkArchive(&mLock, name);
    // Chunk archives are the only ones handed the manager's manifest.
    bool ok = archive->Open(path, writable, startOffset, reserved, mManifest);
    if (ok)
        PrintLine(u"[RM] Open chunk archive successful : %ls => %ls", NonNull(path), NonNull(name));
    else
        PrintBoth(u"[RM] Open chunk archive failed : %ls => %ls", NonNull(path), NonNull(name));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::OpenMemArchive(const char16_t* name, const char16_t* source, const void* bytes,
                                              _dword length) {
    MemArchive* archive = new MemArchive(&mLock, name, source);
    bool ok = archive->Open(bytes, length);
    if (ok)
        PrintLine(u"[RM] Open memory archive successful : %ls, %ls", NonNull(name), NonNull(source));
    else
        PrintBoth(u"[RM] Open memory archive failed : %ls, %ls", NonNull(name), NonNull(source));
    return Mount(archive, ok);
}

IDataArchive* ResourceManager::OpenZipArchive(const char16_t* name, const char16_t* source, const char16_t* path) {
    // Zip archives are mounted or deleted on the open result alone, without the success or failure
    // log lines the other kinds print.
    ZipArchive* archive = new ZipArchive(&mLock, name, source);
    return Mount(archive, archive->OpenFile(path));
}

IDataArchive* ResourceManager::OpenZipArchive(const char16_t* name, const char16_t* source, const void* bytes,
                                              _dword length) {
    ZipArchive* archive = new ZipArchive(&mLock, name, source);
    return Mount(archive, archive->Open(bytes, length));
}

_dword ResourceManager::GetArchiveCount() const {
    ScopedLock hold(mLock);
    return mArchives.Count();
}

IDataArchive* ResourceManager::GetArchive(_dword index) const {
    ScopedLock hold(mLock);
    // An index past the end yields null rather than failing.
    return index < mArchives.Count() ? mArchives[index] : nullptr;
}

IDataArchive* ResourceManager::FindArchive(const char16_t* name) const {
    // A null or empty name matches nothing, so unnamed archives can only be reached by index.
    if (NonNull(name)[0] == 0)
        return nullptr;
    ScopedLock hold(mLock);
    for (IDataArchive* archive : mArchives)
        if (Text::Compare(archive->GetName(), name, false) == 0)
            return archive;
    return nullptr;
}

// The caller's pointer is nulled on success, so it cannot be used after the delete. A pointer that
// is not mounted returns false and is not deleted.
bool ResourceManager::UnmountArchive(IDataArchive*& archive) {
    ScopedLock hold(mLock);
    for (_dword i = 0; i < mArchives.Count(); i++) {
        if (mArchives[i] == archive) {
            mArchives.Remove(i);
            delete archive;
            archive = nullptr;
            return true;
        }
    }
    return false;
}

void ResourceManager::UnmountAll() {
    ScopedLock hold(mLock);
    for (IDataArchive* archive : mArchives)
        delete archive;
    mArchives.Clear();
}

// ---- streams

IDataStream* ResourceManager::CreateMemStream(const char16_t* name, const ByteBuffer& bytes, const Md5Digest& checksum) {
    // Empty input skips Attach and writes an empty buffer. On any failure the half-built stream is
    // deleted, so it is never returned or counted as a leak.
    MemStream* stream = new MemStream(&mLock, name, checksum);
    ByteBuffer copy;
    if (bytes.size > 0 && !copy.Attach(bytes.data, bytes.size, false)) {
        delete stream;
        return nullptr;
    }
    if (!stream->WriteAll(copy, false)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

IDataStream* ResourceManager::NewMemStream(const char16_t* name, int length, const Md5Digest& checksum) {
    MemStream* stream = new MemStream(&mLock, name, checksum);
    // A failed allocation deletes the stream and yields null.
    if (!stream->Allocate(length)) {
        delete stream;
        return nullptr;
    }
    return stream;
}

IDataStream* ResourceManager::AddRef(IDataStream* stream) {
    // Null passes through unchanged, so callers can chain this on a possibly failed open.
    if (stream != nullptr)
        static_cast<DataStream*>(stream)->IncreaseReference();
    return stream;
}

bool ResourceManager::Release(IDataStream*& stream) {
    if (stream == nullptr)
        return false;
    // The last release frees what the stream shares with the archives (a memory block, a
    // tracked pack stream) while another thread may be replacing it: under the lock.
    ScopedLock hold(mLock);
    DataStream* object = static_cast<DataStream*>(stream);
    // The caller's pointer is cleared even when other references remain. The result is true only
    // when this release deleted the object.
    stream = nullptr;
    if (object->DecreaseReference() > 0)
        return false;
    delete object;
    return true;
}

// ---- lookup

bool ResourceManager::Apply(IDataArchive* archive, const char16_t* name, Request& request) {
    // The result tells the caller whether the search stops at this archive. Open stops on a
    // non-null stream, delete, exists and info stop on success, and an unknown operation never
    // stops it.
    switch (request.operation) {
    case _OPEN:
        request.stream = archive->OpenStream(name);
        return request.stream != nullptr;
    case _WRITE:
    case _WRITE_LOOSE:
        // The first archive asked ends the search; its answer is the write's result.
        request.written = archive->WriteResource(name, request.bytes, request.length, request.checksum);
        return true;
    case _DELETE:
        return archive->DeleteResource(name);
    case _EXISTS:
        return archive->HasResource(name);
    case _INFO:
        return archive->GetResourceInfo(name, request.infoLength, request.checksum);
    }
    return false;
}

// The name is first tried exactly as given. Only read-type operations on a bare file name go on to
// the manifest or the search paths.
bool ResourceManager::TryArchive(IDataArchive* archive, const char16_t* name, Request& request) {
    if (Apply(archive, name, request))
        return true;
    Operation op = request.operation;
    if ((op != _OPEN && op != _EXISTS && op != _INFO) || HasFolderPart(name))
        return false;
    // With the manifest resolving, its full name alone is tried: the search paths would find
    // another resource of that file name than the one the cache and the downloader mean.
    if (const ResourceManifest* manifest = ResourceManifest::ActiveResolver()) {
        WString full = manifest->ResolveShortName(name);
        return !full.IsEmpty() && Apply(archive, full, request);
    }
    WStringPtr mount = archive->GetName();
    for (_dword i = mSearchPaths.Count(); i-- > 0;) {
        WString joined = DataArchive::NormalName(Format(u"%ls\\%ls", mSearchPaths[i].path.Text(), name));
        const char16_t* tried = joined;
        if (!mount.IsEmpty()) {
            int length = mount.Length();
            bool inside = Text::Compare(WString(joined.Text(), length), mount, false) == 0 && joined[length] == u'\\';
            if (!inside)
                continue;
            tried = joined.Text() + length + 1;
        }
        if (Apply(archive, tried, request))
            return true;
    }
    return false;
}

// The whole search runs under mLock, so the archive list and search paths cannot change between
// tries.
bool ResourceManager::FindAndApply(const char16_t* name, Request& request) {
    ScopedLock hold(mLock);
    WString normal = DataArchive::NormalName(name);
    // Loose writes bypass hash and chunk archives, so they only land in disk, memory or zip
    // archives.
    bool loose = request.operation == _WRITE_LOOSE;
    auto allowed = [loose](IDataArchive* archive) {
        return !loose || (archive->GetType() != _ARCHIVE_HASH && archive->GetType() != _ARCHIVE_CHUNK);
    };
    // With no archives mounted, or for an absolute path, the search goes straight to direct file
    // access.
    if (mArchives.Count() > 0 && !Path::IsAbsolutePath(normal)) {
        if (!loose) {
            // An archive named after the extension is asked first. For example, "scripts\main.lua"
            // goes first to an archive named "lua".
            WString extension = Path::FileExtension(normal);
            if (!extension.IsEmpty()) {
                for (IDataArchive* archive : mArchives)
                    if (Text::Compare(archive->GetName(), extension, false) == 0 && TryArchive(archive, normal, request))
                        return true;
                // Names ending in "info" are looked up only in archives named after that extension
                // and never fall through to other archives or to disk.
                if (extension.Compare(u"info", false) == 0)
                    return false;
            }
        }
        // Named archives without a source are tried first, newest first. Archives with a source
        // are never searched by name here.
        for (_dword i = mArchives.Count(); i-- > 0;) {
            IDataArchive* archive = mArchives[i];
            if (archive->GetSource().IsEmpty() && !archive->GetName().IsEmpty() && allowed(archive) &&
                TryArchive(archive, normal, request))
                return true;
        }
        // Unnamed archives without a source come next, again newest first.
        for (_dword i = mArchives.Count(); i-- > 0;) {
            IDataArchive* archive = mArchives[i];
            if (archive->GetSource().IsEmpty() && archive->GetName().IsEmpty() && allowed(archive) &&
                TryArchive(archive, normal, request))
                return true;
        }
        // Once any disk archive is mounted, a miss in the archives is final and direct file access
        // is not attempted.
        for (IDataArchive* archive : mArchives)
            if (archive->GetType() == _ARCHIVE_DISK)
                return false;
    }
    // Direct file access through a temporary disk archive without root.
    DiskArchive plain(&mLock, u"", u"", u"");
    return TryArchive(&plain, normal, request);
}

IDataStream* ResourceManager::OpenStream(const char16_t* name) {
    Request request{_OPEN, nullptr, 0, Md5Digest(), nullptr, 0};
    if (!FindAndApply(name, request))
        return nullptr;
    // The hook sees the name as the caller passed it, before normalization, and runs only when a
    // stream was found.
    if (mOpenHook != nullptr)
        mOpenHook(name, request.stream);
    return request.stream;
}

bool ResourceManager::Write(const char16_t* name, const void* bytes, _dword length, const Md5Digest& checksum,
                            Operation operation) {
    Request request{operation, bytes, length, checksum, nullptr, 0};
    // Fails both when no archive accepted the request and when the archive that ended the search
    // reported the write as failed.
    if (!FindAndApply(name, request) || !request.written) {
        PrintBoth(u"[RM] Write resource failed : %ls", NonNull(name));
        return false;
    }
    return true;
}

bool ResourceManager::WriteResource(const char16_t* name, const ByteBuffer& bytes, const Md5Digest& checksum) {
    return Write(name, bytes.data, bytes.size, checksum, _WRITE);
}

bool ResourceManager::WriteResource(const char16_t* name, const void* bytes, _dword length, const Md5Digest& checksum) {
    return Write(name, bytes, length, checksum, _WRITE);
}

bool ResourceManager::WriteLooseResource(const char16_t* name, const ByteBuffer& bytes, const Md5Digest& checksum) {
    return Write(name, bytes.data, bytes.size, checksum, _WRITE_LOOSE);
}

bool ResourceManager::WriteLooseResource(const char16_t* name, const void* bytes, _dword length,
                                         const Md5Digest& checksum) {
    return Write(name, bytes, length, checksum, _WRITE_LOOSE);
}

bool ResourceManager::DeleteResource(const char16_t* name) {
    Request request{_DELETE, nullptr, 0, Md5Digest(), nullptr, 0};
    return FindAndApply(name, request);
}

bool ResourceManager::GetResourceInfo(const char16_t* name, _dword& length, Md5Digest& checksum) {
    Request request{_INFO, nullptr, 0, Md5Digest(), nullptr, 0};
    if (!FindAndApply(name, request))
        return false;
    length = request.infoLength;
    checksum = request.checksum;
    return true;
}

bool ResourceManager::HasResource(const char16_t* name) {
    Request request{_EXISTS, nullptr, 0, Md5Digest(), nullptr, 0};
    return FindAndApply(name, request);
}

// ---- loading

void ResourceManager::ResetFailureTotal() {
    // Clears the total only outside any nested load, so failures inside one load chain keep
    // accumulating.
    if (mLoadStack.Length() == 0)
        mFailureTotal = 0;
}

// The total grows by the depth of the load stack. A failure at depth 3 adds 3, and one with an
// empty stack adds nothing.
void ResourceManager::LogLoadFailure(const char16_t* name, bool countFailure) {
    PrintBoth(u"[RM] Load resource failed : %ls", NonNull(name));
    for (_dword i = 0; i < mLoadStack.Length(); i++) {
        if (i == 0)
            PrintBoth(u"[RM] Load Stack : [0] %ls", mLoadStack[0].Text());
        else
            PrintBoth(u"[RM] +----------- [%d] %ls", int(i), mLoadStack[i].Text());
    }
    if (countFailure)
        mFailureTotal += int(mLoadStack.Length());
}

bool ResourceManager::LoadResource(const char16_t* name, ByteBuffer& buffer, bool decompress) {
    // Held from the lookup to the last byte, so a replace cannot free the bytes under the read.
    ScopedLock hold(mLock);
    // OpenStream and Release both take mLock again while it is held here.
    IDataStream* stream = OpenStream(name);
    if (stream == nullptr) {
        if (logLoadErrors)
            LogLoadFailure(name, true);
        return false;
    }
    // The buffer takes the stream's name, which may differ from the requested one after
    // search-path or manifest resolution.
    buffer.name = stream->GetName();
    bool ok = stream->ReadAll(buffer, decompress);
    if (!ok)
        PrintBoth(u"[RM] Mapping resource failed : %ls", NonNull(name));
    Release(stream);
    return ok;
}

// When the resource itself is missing, "<name>.info" is loaded into extra instead. The success of
// either load is the result.
bool ResourceManager::LoadResourceWithInfo(const char16_t* name, ByteBuffer& buffer, ByteBuffer& extra,
                                           bool decompress) {
    ScopedLock hold(mLock);
    IDataStream* stream = OpenStream(name);
    if (stream != nullptr) {
        buffer.name = stream->GetName();
        bool ok = stream->ReadAll(buffer, decompress);
        if (!ok)
            PrintBoth(u"[RM] Mapping resource failed : %ls", NonNull(name));
        Release(stream);
        return ok;
    }
    bool saved = logLoadErrors;
    logLoadErrors = false;
    // Logging is switched off so the fallback's own miss is not reported twice. By FindAndApply's
    // extension rule, "maps\a.bin.info" is only looked for in archives named "info" (unless no
    // archives are mounted or the path is absolute).
    bool found = LoadResource(Format(u"%ls.info", NonNull(name)), extra, true);
    logLoadErrors = saved;
    if (found) {
        // The found buffer's name is reduced to its file title.
        extra.name = Path::FileTitle(extra.name);
        return true;
    }
    // Unlike LogLoadFailure, this failure is counted even when logLoadErrors is off.
    PrintBoth(u"[RM] Load resource failed : %ls", NonNull(name));
    for (_dword i = 0; i < mLoadStack.Length(); i++) {
        if (i == 0)
            PrintBoth(u"[RM] Load Stack : [0] %ls", mLoadStack[0].Text());
        else
            PrintBoth(u"[RM] +----------- [%d] %ls", int(i), mLoadStack[i].Text());
    }
    mFailureTotal += int(mLoadStack.Length());
    return false;
}

// ---- copy, move, compare

bool ResourceManager::CopyResource(const char16_t* from, const char16_t* to) {
    ScopedLock hold(mLock);
    // Without archives the names are plain file paths.
    if (mArchives.Count() == 0)
        return FileSystem::CopyFile(from, to);
    IDataStream* stream = OpenStream(from);
    if (stream == nullptr)
        return false;
    ByteBuffer bytes;
    // The copy keeps the source stream's checksum rather than computing a new one.
    bool ok = stream->ReadAll(bytes, false) && WriteResource(to, bytes, stream->GetChecksum());
    Release(stream);
    return ok;
}

// The copy is written before the original is deleted, so a failure or a kill in between
// leaves the resource in at least one place.
bool ResourceManager::MoveResource(const char16_t* from, const char16_t* to) {
    ScopedLock hold(mLock);
    // One resource under two spellings: writing then deleting would delete it.
    if (SameName(from, to))
        return HasResource(from);
    // Without archives the names are plain file paths and the file system does the move.
    if (mArchives.Count() == 0)
        return FileSystem::MoveFile(from, to);
    IDataStream* stream = OpenStream(from);
    if (stream == nullptr)
        return false;
    ByteBuffer bytes;
    bool ok = stream->ReadAll(bytes, false);
    Md5Digest checksum = stream->GetChecksum();
    Release(stream);
    // The source is deleted only after the write succeeds, so a failed read or write leaves it in
    // place.
    if (!ok || !WriteResource(to, bytes, checksum))
        return false;
    return DeleteResource(from);
}

bool ResourceManager::CompareResources(const char16_t* a, const char16_t* b) {
    // Without archives, the two names are compared as files.
    if (mArchives.Count() == 0)
        return FileSystem::SameContent(a, b);
    ByteBuffer first, second;
    bool savedLog = logLoadErrors;
    bool ok = LoadResource(a, first, true) && LoadResource(b, second, true);
    logLoadErrors = savedLog;
    // Both resources are loaded with decompression, and they are equal only when the sizes match
    // and every byte matches. Two empty resources compare equal.
    return ok && first.size == second.size && (first.size == 0 || memcmp(first.data, second.data, first.size) == 0);
}

namespace {

// Copies or moves every resource of one archive into another. Folder to folder goes file by
// file; otherwise each resource is read (a chunk archive's unpacked) and written, and a move
// deletes it from the source only once the target holds it.
bool TransferContents(ResourceManager& manager, IDataArchive* from, IDataArchive* to, bool move) {
    Array<WString> names;
    // A negative count means enumeration failed, and nothing is transferred.
    if (from->Enumerate(&CollectName, &names, nullptr) < 0)
        return false;
    bool ok = true;
    for (const WString& name : names) {
        // Disk to disk, each name is joined to each archive's root and handled as a file. For
        // example, root "a" and name "x.png" give "a\x.png".
        if (from->GetType() == _ARCHIVE_DISK && to->GetType() == _ARCHIVE_DISK) {
            const DiskArchive* source = static_cast<DiskArchive*>(from);
            const DiskArchive* target = static_cast<DiskArchive*>(to);
            bool (*fileTransfer)(const char16_t*, const char16_t*) = move ? &FileSystem::MoveFile : &FileSystem::CopyFile;
            ok = fileTransfer(Format(u"%ls\\%ls", source->GetRoot().Text(), name.Text()),
                              Format(u"%ls\\%ls", target->GetRoot().Text(), name.Text())) && ok;
            continue;
        }
        IDataStream* stream = from->OpenStream(name);
        if (stream == nullptr) {
            ok = false;
            continue;
        }
        ByteBuffer bytes;
        // A stream that exposes its buffer is attached rather than read.
        bool read = stream->GetBuffer() != nullptr ? bytes.Attach(stream->GetBuffer(), _dword(stream->GetLength()), true)
                                                   : stream->ReadAll(bytes, false);
        // Chunk resources are unpacked so the target receives the plain bytes.
        if (read && from->GetType() == _ARCHIVE_CHUNK)
            read = UnpackBuffer(bytes);
        // The checksum is taken before Release, which may delete the stream.
        const Md5Digest checksum = stream->GetChecksum();
        manager.Release(stream);
        const bool written = read && to->WriteResource(name, bytes.data, bytes.size, checksum);
        // The delete's result is ignored. A failure there leaves the resource in both archives
        // without failing the transfer.
        if (written && move)
            from->DeleteResource(name);
        // One failed resource does not stop the others. It only makes the overall result false.
        ok = written && ok;
    }
    return ok;
}

} // namespace

bool ResourceManager::CopyArchiveContents(IDataArchive* from, IDataArchive* to) {
    if (from == nullptr || to == nullptr)
        return false;
    // A chunk archive target is reported as success with nothing transferred.
    if (to->GetType() == _ARCHIVE_CHUNK)
        return true;
    return TransferContents(*this, from, to, false);
}

bool ResourceManager::MoveArchiveContents(IDataArchive* from, IDataArchive* to) {
    if (from == nullptr || to == nullptr)
        return false;
    return TransferContents(*this, from, to, true);
}

// ---- search paths and enumeration

_dword ResourceManager::GetSearchPathCount() const {
    ScopedLock hold(mLock);
    return mSearchPaths.Count();
}

void ResourceManager::ClearSearchPaths() {
    ScopedLock hold(mLock);
    mSearchPaths.Clear();
}

WStringPtr ResourceManager::GetSearchPath(_dword index) const {
    ScopedLock hold(mLock);
    return index < mSearchPaths.Count() ? WStringPtr(mSearchPaths[index].path) : WStringPtr();
}

// Pushing a path that is already listed only raises its reference count, so nested pushes of one
// path add no duplicate entry.
void ResourceManager::PushSearchPath(const char16_t* path) {
    ScopedLock hold(mLock);
    for (SearchPath& entry : mSearchPaths) {
        if (entry.path.Compare(path, false) == 0) {
            entry.references++;
            return;
        }
    }
    SearchPath entry;
    // A null path is stored as an empty string.
    entry.path = NonNull(path);
    entry.references = 1;
    mSearchPaths.Append(entry);
}

// Each pop undoes one push, and the entry goes when its count reaches zero. A path that was never
// pushed is ignored.
void ResourceManager::PopSearchPath(const char16_t* path) {
    ScopedLock hold(mLock);
    for (_dword i = 0; i < mSearchPaths.Count(); i++) {
        if (mSearchPaths[i].path.Compare(path, false) == 0) {
            if (--mSearchPaths[i].references <= 0)
                mSearchPaths.Remove(i);
            // Once the last search path is gone, mScratch[2] is reset.
            if (mSearchPaths.Count() == 0)
                mScratch[2].Reset();
            return;
        }
    }
}

// Archives whose Enumerate returns a negative count add nothing to the total, so the result is
// never negative.
int ResourceManager::EnumerateAll(EnumerateCallback callback, void* arg1, void* arg2) {
    ScopedLock hold(mLock);
    int total = 0;
    for (IDataArchive* archive : mArchives) {
        int count = archive->Enumerate(callback, arg1, arg2);
        if (count > 0)
            total += count;
    }
    return total;
}

} // namespace Volux
