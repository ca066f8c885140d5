/*
 * Coordinates downloaders, which are copy or web workers, with download tasks kept in four
 * priority lists, and with records shared per source through a reference count. A full download
 * splits the manifest's chunk file into _CHUNK_SIZE chunks, and each chunk lists the records it
 * overlaps. A downloader asks for work through NeedWork. PickWork hands it either a whole file for
 * a loose URL record or a run of chunks as one byte range. OnData feeds the bytes per chunk to
 * OnChunkData, which cuts them out of the chunk's missing intervals and passes them to each linked
 * record. OnRequestEnd releases busy chunks and schedules retries. All of this shares mLock with
 * the downloaders. The work callbacks take no lock of their own.
 */
#include "Storage/ResourceDownloader.h"

#include <new>

#include "Common/LocalTime.h"
#include "Common/Log.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

namespace {

// The tick difference is read as signed, so the test holds across wraparound: now 5 and at
// 0xFFFFFFF0 give 21, which counts as due.
bool Due(_dword now, _dword at) { return int(now - at) >= 0; }
bool IsAddress(const char16_t* source) { return WStringPtr(source).StartsWith(u"http://", false); }

const char16_t* PriorityText(int priority) {
    return priority == DownloadTask::_HIGH ? u"High" : priority == DownloadTask::_NORMAL ? u"Normal" : u"Low";
}

// Removes only the first match and reports whether one was found.
template <class T>
bool RemoveItem(Array<T>& array, const T& item) {
    for (_dword i = 0; i < array.Count(); i++) {
        if (array[i] == item) {
            array.Remove(i);
            return true;
        }
    }
    return false;
}

} // namespace

ResourceDownloader::ResourceDownloader(IResourceManager* manager, const ResourceManifest* manifest)
    : mManager(manager), mManifest(manifest), mRecords(4093), mSpeedStart(TickMilliseconds()) {}

// Downloaders are stopped first so that no worker calls back while tasks and records are torn
// down. The leak count leaves out the full-download task, which StopFullDownload destroys. Records
// are deleted last, once no task refers to them.
ResourceDownloader::~ResourceDownloader() {
    RemoveAllDownloaders();
    {
        ScopedLock hold(mLock);
        _dword leaks = LiveTaskCount() - (mFullTask != nullptr ? 1 : 0);
        if (leaks != 0) {
            const char16_t* rule = u"----------------------------------------------------------------------------";
            PrintBoth(u"%ls", rule);
            PrintBoth(u"[RD] Caution! DownloadTask leaks : %d", int(leaks));
            PrintBoth(u"%ls", rule);
        } else {
            PrintLine(u"[RD] Congratulations! No resource loader leaks!");
        }
    }
    DestroyAllTasks();
    StopFullDownload();
    ScopedLock hold(mLock);
    for (auto* node = mRecords.First(); node != nullptr; node = mRecords.Next(node))
        delete node->value;
    mRecords.Clear();
}

// For example, 1 or fewer failures wait _FIRST_RETRY_WAIT, 3 failures wait 4 times that, and more
// than 6 failures wait 32 times that. The result is always capped at _MAX_RETRY_WAIT.
_dword ResourceDownloader::RetryWait(int failures) {
    _dword wait = _FIRST_RETRY_WAIT << (failures > 6 ? 5 : (failures < 1 ? 0 : failures - 1));
    return wait < _MAX_RETRY_WAIT ? wait : _MAX_RETRY_WAIT;
}

void ResourceDownloader::SetRegisterHook(RegisterHook hook) {
    ScopedLock hold(mLock);
    mHook = hook;
}

// Called from Register while mLock is held, so the hook runs under the lock.
void ResourceDownloader::CallHook(const char16_t* source, IDownloadTask* task) {
    if (mHook != nullptr)
        mHook(source, task);
}

// -- downloaders -----------------------------------------------------------------------------

IDownloader* ResourceDownloader::AddDownloader(Downloader* downloader) {
    // The sink is set before Start so that the worker can report to this object from its first
    // step.
    downloader->SetSink(this);
    // Listed only once started: a RemoveAllDownloaders on another thread would otherwise
    // delete it while Start still sets up its worker.
    if (!downloader->Start()) {
        PrintBoth(u"[DL] Downloader not started : %ls", downloader->GetBase().Text());
        delete downloader;
        return nullptr;
    }
    ScopedLock hold(mLock);
    mDownloaders.Append(downloader);
    return downloader;
}

int ResourceDownloader::NextDownloaderIndex() {
    ScopedLock hold(mLock);
    return mNextIndex++;
}

// Both factories share mLock with the new downloader and give it the next index. A web downloader
// with an invalid base is deleted before it is ever started.
IDownloader* ResourceDownloader::AddCopyDownloader(const char16_t* source) {
    return AddDownloader(new CopyDownloader(mLock, source, NextDownloaderIndex()));
}

IDownloader* ResourceDownloader::AddWebDownloader(const char16_t* baseUrl) {
    WebDownloader* downloader = new WebDownloader(mLock, baseUrl, NextDownloaderIndex());
    if (!downloader->IsValid()) {
        delete downloader;
        return nullptr;
    }
    return AddDownloader(downloader);
}

// An unknown reference deletes nothing, but the caller's pointer is still nulled.
void ResourceDownloader::RemoveDownloader(IDownloader*& reference) {
    Downloader* found = nullptr;
    {
        ScopedLock hold(mLock);
        for (_dword i = 0; i < mDownloaders.Count(); i++) {
            if (mDownloaders[i] == reference) {
                found = mDownloaders[i];
                mDownloaders.Remove(i);
                break;
            }
        }
    }
    // Stopped without the lock: the worker may be waiting for it.
    delete found;
    reference = nullptr;
}

// Every downloader is stopped before any is deleted, outside the lock, so none is freed while
// another's worker can still call back.
void ResourceDownloader::RemoveAllDownloaders() {
    Array<Downloader*> taken;
    {
        ScopedLock hold(mLock);
        taken = mDownloaders;
        mDownloaders.Clear();
    }
    for (Downloader* downloader : taken)
        downloader->Stop();
    for (Downloader* downloader : taken)
        delete downloader;
}

_dword ResourceDownloader::GetDownloaderCount() {
    ScopedLock hold(mLock);
    return mDownloaders.Count();
}

IDownloader* ResourceDownloader::GetDownloader(_dword index) {
    ScopedLock hold(mLock);
    return mDownloaders.IsIndexValid(index) ? mDownloaders[index] : nullptr;
}

// Downloaders with an empty base are ignored here and by pause and resume. With none left, the
// result is true.
bool ResourceDownloader::AreDownloadersPaused() {
    ScopedLock hold(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetBase().IsEmpty() && !downloader->IsPaused())
            return false;
    return true;
}

void ResourceDownloader::PauseDownloaders() {
    ScopedLock hold(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetBase().IsEmpty())
            downloader->SetPaused(true);
}

void ResourceDownloader::ResumeDownloaders() {
    ScopedLock hold(mLock);
    for (Downloader* downloader : mDownloaders)
        if (!downloader->GetBase().IsEmpty())
            downloader->SetPaused(false);
}

// -- tasks -----------------------------------------------------------------------------------

IDownloadTask* ResourceDownloader::CreateTask(int priority, _dword user) {
    // Priority is clamped to 0..3 because it indexes mTasks: 7 becomes 3 and -2 becomes 0.
    priority = priority < 0 ? 0 : priority > 3 ? 3 : priority;
    ScopedLock hold(mLock);
    DownloadTask* task = new DownloadTask(this, priority, user, 0, nullptr, nullptr);
    mTasks[priority].Append(task);
    return task;
}

// A loading task starts paused and is also listed in mLoading, so CompleteLoadingTasks only
// finishes it once it is resumed and all its records are settled.
IDownloadTask* ResourceDownloader::CreateLoadingTask(int priority, _dword user, TaskCallback callback, void* data) {
    priority = priority < 0 ? 0 : priority > 3 ? 3 : priority;
    ScopedLock hold(mLock);
    DownloadTask* task = new DownloadTask(this, priority, user, DownloadTask::_LOADING | DownloadTask::_PAUSED,
                                          callback, data);
    mTasks[priority].Append(task);
    mLoading.Append(task);
    return task;
}

// The caller must hold mLock. The task leaves both lists before deletion, so PickWork and
// CompleteLoadingTasks never see it again.
void ResourceDownloader::DestroyTaskLocked(DownloadTask* task) {
    RemoveItem(mTasks[task->GetPriority()], task);
    RemoveItem(mLoading, task);
    delete task;
}

// The full-download task is owned by StartFullDownload and StopFullDownload, so it is never
// destroyed through here.
void ResourceDownloader::DestroyTask(IDownloadTask*& reference) {
    ScopedLock hold(mLock);
    DownloadTask* task = static_cast<DownloadTask*>(reference);
    if (task != nullptr && task != mFullTask)
        DestroyTaskLocked(task);
    reference = nullptr;
}

// Each list is copied because DestroyTaskLocked removes entries from the list being walked.
void ResourceDownloader::DestroyAllTasks() {
    ScopedLock hold(mLock);
    for (Array<DownloadTask*>& list : mTasks) {
        Array<DownloadTask*> copy = list;
        for (DownloadTask* task : copy)
            if (task != mFullTask)
                DestroyTaskLocked(task);
    }
}

// The task's priority field changes only if it was found in the source list.
void ResourceDownloader::MoveTask(DownloadTask* task, int from, int to) {
    ScopedLock hold(mLock);
    if (RemoveItem(mTasks[from], task)) {
        mTasks[to].Append(task);
        task->SetPriorityField(to);
    }
}

_dword ResourceDownloader::LiveTaskCount() {
    ScopedLock hold(mLock);
    _dword count = 0;
    for (const Array<DownloadTask*>& list : mTasks)
        count += list.Count();
    return count;
}

// -- records ---------------------------------------------------------------------------------

DownloadRecord* ResourceDownloader::Register(const char16_t* name, const char16_t* source, IDownloadTask* task) {
    ScopedLock hold(mLock);
    bool isUrl = IsAddress(source);
    WString key = isUrl ? WString(source) : Path::LowerPath(source);
    CallHook(key, task);
    if (mVerbose && task != mFullTask)
        PrintLine(u"[DL] Start to download : %ls (%ls) (%ls)", NonNull(name), key.Text(),
                  PriorityText(task != nullptr ? task->GetPriority() : 0));
    DownloadRecord** found = mRecords.Find(key);
    if (found != nullptr) {
        (*found)->references++;
        return *found;
    }
    int length = -1, offset = -1;
    Md5Digest checksum;
    WString package;
    bool listed = mManifest != nullptr && mManifest->GetEntry(name, length, offset, checksum, package);
    bool exists = false;
    _dword storedLength = 0;
    if (!isUrl && mManager != nullptr && mManager->HasResource(name)) {
        Md5Digest stored;
        exists = mManager->GetResourceInfo(name, storedLength, stored);
        // A resource updated since it was stored carries a new checksum: fetch it again.
        if (exists && listed && !checksum.IsZero() && stored != checksum)
            exists = false;
    }
    if (exists) {
        if (!listed)
            length = int(storedLength);
    } else if (!listed) {
        if (!isUrl) {
            PrintLine(u"[DL] Download file not exist: %ls", key.Text());
            return nullptr;
        }
        length = -1;
        offset = -1;
    } else if (!isUrl && offset == -1) {
        PrintLine(u"[DL] Not in the chunk file : %ls", key.Text());
        return nullptr;
    }
    if (length > DownloadRecord::_MAX_LENGTH) {
        PrintBoth(u"[DL] Resource too large : %ls (%d)", key.Text(), length);
        return nullptr;
    }
    DownloadRecord* record = new DownloadRecord();
    record->name = NonNull(name);
    record->source = key;
    record->loose = isUrl;
    record->mLength = length;
    record->mOffset = isUrl ? -1 : offset;
    record->checksum = checksum;
    // While a chunk table exists, a path resource being fetched must fit inside it, or it is
    // refused before it is inserted.
    if (!isUrl && mChunks != nullptr && !exists && length > 0) {
        int first, last;
        if (!ChunkRange(record, first, last)) {
            PrintBoth(u"[DL] Resource outside the chunk file : %ls", key.Text());
            delete record;
            return nullptr;
        }
    }
    mRecords.Insert(key, record);
    if (exists) {
        record->mFinished = record->mLength;
        return record;
    }
    record->Reset(mManager, mVerbose);
    if (!isUrl && !record->IsSettled() && mChunks != nullptr)
        Link(record);
    return record;
}

// The record leaves the chunks and the table only when its last reference goes.
void ResourceDownloader::ReleaseRecord(DownloadRecord* record) {
    ScopedLock hold(mLock);
    if (--record->references > 0)
        return;
    Unlink(record);
    mRecords.Remove(record->source);
    delete record;
}

// -- chunks ----------------------------------------------------------------------------------

bool ResourceDownloader::ChunkRange(const DownloadRecord* record, int& first, int& last) const {
    if (record->mOffset < 0 || record->mLength <= 0)
        return false;
    first = record->mOffset / _CHUNK_SIZE;
    last = int((_qword(record->mOffset) + _qword(record->mLength) - 1) / _CHUNK_SIZE);
    return last < mChunkCount;
}

// Chunks are created on first use. Each link starts with no contributed bytes.
bool ResourceDownloader::Link(DownloadRecord* record) {
    int first, last;
    if (record->linked || !ChunkRange(record, first, last))
        return false;
    for (int c = first; c <= last; c++) {
        if (mChunks[c] == nullptr)
            mChunks[c] = new Chunk();
        mChunks[c]->reses.Append(ChunkLink{record, 0});
    }
    record->linked = true;
    return true;
}

// A chunk left with no linked resources is freed, so a freed chunk means nothing there is still
// wanted.
void ResourceDownloader::Unlink(DownloadRecord* record) {
    int first, last;
    if (!record->linked || mChunks == nullptr || !ChunkRange(record, first, last))
        return;
    for (int c = first; c <= last; c++) {
        Chunk* chunk = mChunks[c];
        if (chunk == nullptr)
            continue;
        for (_dword i = 0; i < chunk->reses.Count();) {
            if (chunk->reses[i].record == record)
                chunk->reses.Remove(i);
            else
                i++;
        }
        if (chunk->reses.Count() == 0)
            FreeChunk(c);
    }
    record->linked = false;
}

// The chunks a bad resource spans lose all their progress. The bytes that other unsettled records
// got from these chunks are taken back from their counts, because those bytes will be delivered
// again.
void ResourceDownloader::ResetChunks(DownloadRecord* record) {
    int first, last;
    if (mChunks == nullptr || !ChunkRange(record, first, last))
        return;
    _dword now = TickMilliseconds();
    for (int c = first; c <= last; c++) {
        Chunk* chunk = mChunks[c];
        if (chunk == nullptr)
            continue;
        chunk->flag = 0;
        chunk->frags.Clear();
        // A source that sends wrong bytes is not asked again at once.
        chunk->retryAt = now + RetryWait(++chunk->handBacks);
        for (ChunkLink& link : chunk->reses) {
            DownloadRecord* other = link.record;
            if (other != record && !other->IsSettled() &&
                VOLUX_CHECK(u"Storage/ResourceDownloader", other->mFinished >= link.contributed))
                other->mFinished -= link.contributed;
            link.contributed = 0;
        }
    }
}

void ResourceDownloader::FreeChunk(int index) {
    delete mChunks[index];
    mChunks[index] = nullptr;
}

// Every record is marked unlinked so that a later table can link it afresh.
void ResourceDownloader::FreeChunkTable() {
    if (mChunks == nullptr)
        return;
    for (int i = 0; i < mChunkCount; i++)
        delete mChunks[i];
    delete[] mChunks;
    mChunks = nullptr;
    mChunkCount = 0;
    for (auto* node = mRecords.First(); node != nullptr; node = mRecords.Next(node))
        node->value->linked = false;
}

_dword ResourceDownloader::LiveChunkCount() {
    ScopedLock hold(mLock);
    _dword count = 0;
    for (int i = 0; i < mChunkCount; i++)
        count += mChunks[i] != nullptr ? 1 : 0;
    return count;
}

// The table has size / _CHUNK_SIZE + 1 slots: a file of 2.5 chunks gets 3. A record that cannot be
// linked is failed, since no range could ever deliver it. The full task is built while paused, so
// that no work is picked before AddAll has listed everything.
void ResourceDownloader::StartFullDownload() {
    ScopedLock hold(mLock);
    if (mManifest == nullptr || mFullTask != nullptr)
        return;
    if (mChunks == nullptr) {
        mChunkFileSize = mManifest->GetChunkSize();
        mChunkCount = mChunkFileSize / _CHUNK_SIZE + 1;
        mChunks = new (std::nothrow) Chunk*[mChunkCount]();
        if (mChunks == nullptr) {
            PrintBoth(u"[KL] Out of memory : chunk table of %d", mChunkCount);
            mChunkCount = 0;
            return;
        }
        // Records registered before the table existed get their chunks now.
        for (auto* node = mRecords.First(); node != nullptr; node = mRecords.Next(node)) {
            DownloadRecord* record = node->value;
            if (record->loose || record->IsSettled() || record->linked)
                continue;
            if (!Link(record))
                record->Fail(u"outside the chunk file");
        }
    }
    mFullTask = static_cast<DownloadTask*>(CreateTask(0, 0));
    mFullTask->Pause();
    mFullTask->AddAll();
    mFullTask->Resume();
}

// The full task is destroyed before the table is freed, while its records are still linked.
void ResourceDownloader::StopFullDownload() {
    ScopedLock hold(mLock);
    if (mFullTask != nullptr) {
        DownloadTask* task = mFullTask;
        mFullTask = nullptr;
        DestroyTaskLocked(task);
    }
    FreeChunkTable();
}

// -- work ------------------------------------------------------------------------------------

void ResourceDownloader::NeedWork(Downloader* downloader) {
    PickWork(downloader);
    CompleteLoadingTasks();
}

// Tasks are scanned from priority 3 down. A loose record goes whole to a downloader that serves
// addresses; it gains a reference and is marked in flight. For chunks, flag -1 means complete and
// 0 means idle, and a positive flag counts the requests covering the chunk. An idle chunk is taken
// at once for an urgent task. For a low task it is taken only while no busy urgent chunk has been
// noted. Otherwise a busy urgent chunk, then a busy low one, is the fallback.
bool ResourceDownloader::PickWork(Downloader* downloader) {
    _dword now = TickMilliseconds();
    bool ranges = downloader->ServesRanges() && mChunks != nullptr;
    bool addresses = downloader->ServesAddresses();
    int second = -1;  // a busy chunk of an urgent task, or an idle one of a low task
    int third = -1;   // a busy chunk of a low task
    int chosen = -1;
    for (int priority = 3; priority >= 0 && chosen < 0; priority--) {
        bool urgent = priority >= DownloadTask::_NORMAL;
        for (DownloadTask* task : mTasks[priority]) {
            if (task->IsPaused())
                continue;
            const Array<DownloadRecord*>& records = task->Records();
            for (_dword i = task->FirstOpenRecord(); i < records.Count(); i++) {
                DownloadRecord* record = records[i];
                if (record->IsSettled())
                    continue;
                if (record->loose) {
                    if (!addresses || record->inFlight || !Due(now, record->retryAt))
                        continue;
                    if (!downloader->AddFile(record, record->source, task->GetName()))
                        return false;
                    record->references++;
                    record->inFlight = true;
                    return true;
                }
                int first, last;
                if (!ranges || !record->linked || !ChunkRange(record, first, last))
                    continue;
                for (int c = first; c <= last && chosen < 0; c++) {
                    Chunk* chunk = mChunks[c];
                    if (chunk == nullptr || chunk->flag == -1 || !Due(now, chunk->retryAt))
                        continue;
                    if (chunk->flag == 0) {
                        if (urgent || second < 0)
                            chosen = c;
                    } else if (chunk->flag < 2) {
                        // A busy chunk is shared with one more downloader at most.
                        if (urgent && second < 0)
                            second = c;
                        else if (!urgent && third < 0)
                            third = c;
                    }
                }
                if (chosen >= 0)
                    break;
            }
            if (chosen >= 0)
                break;
        }
    }
    if (chosen < 0)
        chosen = second >= 0 ? second : third;
    if (chosen < 0)
        return false;
    // Idle chunks right after an idle choice go with it in one request: one range request per
    // chunk costs the server a request each.
    int last = chosen;
    // Only an idle choice is extended, and only over consecutive idle, due chunks, up to
    // _CHUNKS_PER_REQUEST in all.
    if (mChunks[chosen]->flag == 0) {
        while (last + 1 < mChunkCount && last + 1 - chosen < _CHUNKS_PER_REQUEST) {
            Chunk* next = mChunks[last + 1];
            if (next == nullptr || next->flag != 0 || !Due(now, next->retryAt))
                break;
            last++;
        }
    }
    int begin = chosen * _CHUNK_SIZE;
    // The end is clipped to the file: chunks 2..3 of a 3.5-chunk file end at 3.5 chunks, not 4.
    int end = int(_qword(last + 1) * _CHUNK_SIZE < _qword(mChunkFileSize) ? (last + 1) * _CHUNK_SIZE : mChunkFileSize);
    if (!VOLUX_CHECK(u"Storage/ResourceDownloader", end > begin))
        return false;
    if (!downloader->AddRange(begin, end))
        return false;
    // A chunk with no intervals yet gets one missing interval covering its part of the range.
    // Fragments come in pairs, an opening position marked 0 and a closing one marked -1.
    for (int c = chosen; c <= last; c++) {
        Chunk* chunk = mChunks[c];
        if (!VOLUX_CHECK(u"Storage/ResourceDownloader", chunk->flag != -1))
            continue;
        if (chunk->frags.Count() == 0) {
            int chunkEnd = c == last ? end : (c + 1) * _CHUNK_SIZE;
            chunk->frags.Append(Fragment{c * _CHUNK_SIZE, 0});
            chunk->frags.Append(Fragment{chunkEnd, -1});
        }
        chunk->flag++;
    }
    return true;
}

// Each pass is bounded by _LOADING_CHECK_MS, so a long list is finished over several calls. A task
// leaves mLoading before CompleteLoading runs.
void ResourceDownloader::CompleteLoadingTasks() {
    _dword start = TickMilliseconds();
    for (_dword i = 0; i < mLoading.Count();) {
        DownloadTask* task = mLoading[i];
        if (task->IsPaused() || !task->AllSettled()) {
            i++;
        } else {
            mLoading.Remove(i);
            task->CompleteLoading(mManager);
            // The callback may destroy the task: it is not touched again.
            if (task->Callback() != nullptr)
                task->Callback()(task, task->CallbackData());
        }
        if (TickMilliseconds() - start >= _LOADING_CHECK_MS)
            break;
    }
}

namespace {

// The digest of exactly [offset, offset + length), or null; spans are sorted by offset.
const Md5Digest* FindDigest(const Array<SpanDigest>& digests, _dword offset, _dword length) {
    _dword low = 0, high = digests.Count();
    while (low < high) {
        _dword middle = low + (high - low) / 2;
        if (digests[middle].offset < offset)
            low = middle + 1;
        else
            high = middle;
    }
    for (; low < digests.Count() && digests[low].offset == offset; low++)
        if (digests[low].length == length)
            return &digests[low].digest;
    return nullptr;
}

} // namespace

// A whole-file record plans one span at offset 0, and only when the length matches or is unknown.
// For a range, the plan is every empty resource lying wholly inside the bytes, listed only by its
// first chunk, so a resource crossing chunks appears once.
void ResourceDownloader::PlanDigests(const DownloadRecord* record, _dword offset, _dword length,
                                     Array<SpanDigest>& spans) {
    if (record != nullptr) {
        if (!record->IsSettled() && length > 0 && (record->mLength == -1 || _dword(record->mLength) == length))
            spans.Append(SpanDigest{0, length, Md5Digest()});
        return;
    }
    if (mChunks == nullptr || length == 0 || _qword(offset) + length > 0x7FFFFFFF)
        return;
    // Every resource wholly inside the bytes and still empty, listed once, by its first chunk.
    _qword end = _qword(offset) + length;
    for (int c = int(offset / _CHUNK_SIZE); c < mChunkCount && _qword(c) * _CHUNK_SIZE < end; c++) {
        if (mChunks[c] == nullptr)
            continue;
        for (const ChunkLink& link : mChunks[c]->reses) {
            const DownloadRecord* linked = link.record;
            if (linked->IsSettled() || linked->mFinished != 0 || linked->mLength <= 0 || linked->mOffset < 0 ||
                linked->mOffset / _CHUNK_SIZE != c || _dword(linked->mOffset) < offset ||
                _qword(linked->mOffset) + _qword(linked->mLength) > end)
                continue;
            spans.Append(SpanDigest{_dword(linked->mOffset), _dword(linked->mLength), Md5Digest()});
        }
    }
    // Sorted by offset for the lookups while the bytes are fed (insertion: nearly sorted).
    for (_dword i = 1; i < spans.Count(); i++)
        for (_dword k = i; k > 0 && spans[k - 1].offset > spans[k].offset; k--) {
            SpanDigest swap = spans[k];
            spans[k] = spans[k - 1];
            spans[k - 1] = swap;
        }
}

// mDelivery numbers each delivery and skips 0, since a record's deliveredIn of 0 means no digest.
// Range bytes are split at chunk edges: offset C-4 with 10 bytes gives 4 bytes to chunk 0 and 6 to
// chunk 1.
void ResourceDownloader::OnData(Downloader*, DownloadRecord* record, const _byte* bytes, _dword length, _dword offset,
                                const Array<SpanDigest>& digests) {
    _dword now = TickMilliseconds();
    RollSpeed(now);
    mTotalReceived += length;
    mSpeed[0] += length;
    mDelivery++;
    if (mDelivery == 0)
        mDelivery = 1;
    if (record != nullptr) {
        // A whole body must be the whole resource; anything else counts as a failed fetch.
        if (record->mLength == -1 || _dword(record->mLength) == length)
            record->AddData(bytes, length, 0, mManager, mVerbose, FindDigest(digests, 0, length));
        return;
    }
    while (length > 0) {
        _dword piece = _CHUNK_SIZE - offset % _CHUNK_SIZE;
        if (piece > length)
            piece = length;
        if (offset > 0x7FFFFFFF)
            return;
        OnChunkData(bytes, int(piece), int(offset), digests);
        bytes += piece;
        length -= piece;
        offset += piece;
    }
}

// A file request always releases the reference PickWork took. A chunk request lowers each chunk's
// busy count. If it ends undelivered, each chunk's hand-back count rises and its retry is pushed
// back.
void ResourceDownloader::OnRequestEnd(Downloader*, const DownloadRequest& request, bool delivered) {
    _dword now = TickMilliseconds();
    DownloadRecord* record = request.record;
    if (record != nullptr) {
        record->inFlight = false;
        // Delivered but not finished: a body of the wrong length or checksum.
        if (!record->IsSettled()) {
            record->Reset(mManager, mVerbose);
            if (++record->fetchFailures >= _MAX_FETCH_FAILURES)
                record->Fail(u"fetch given up");
            else
                record->retryAt = now + RetryWait(record->fetchFailures);
        }
        ReleaseRecord(record);
        return;
    }
    if (mChunks == nullptr || request.begin < 0 || request.end <= request.begin)
        return;
    for (int c = request.begin / _CHUNK_SIZE; c <= (request.end - 1) / _CHUNK_SIZE && c < mChunkCount; c++) {
        Chunk* chunk = mChunks[c];
        if (chunk == nullptr)
            continue;
        if (chunk->flag > 0)
            chunk->flag--;
        if (!delivered) {
            chunk->handBacks++;
            chunk->retryAt = now + RetryWait(chunk->handBacks);
        }
    }
}

// For example, a missing interval [100,200) and delivered bytes [150,300) give the piece [150,200)
// and keep [100,150) missing. When nothing is missing, the flag becomes -1. The record list is
// copied because Unlink and ResetChunks change the links and may free the chunk, which is why the
// chunk and link are looked up again for each record.
void ResourceDownloader::OnChunkData(const _byte* bytes, int length, int offset, const Array<SpanDigest>& digests) {
    int index = offset / _CHUNK_SIZE;
    if (mChunks == nullptr || index >= mChunkCount || mChunks[index] == nullptr)
        return;
    Chunk* chunk = mChunks[index];
    if (chunk->frags.Count() < 2)
        return;
    // Cut [offset, end) out of the missing intervals; what was missing is fed on.
    struct Piece {
        int begin, end;
    };
    Array<Piece> pieces;
    Array<Fragment> kept;
    int end = offset + length;
    for (_dword k = 0; k + 1 < chunk->frags.Count(); k += 2) {
        int open = chunk->frags[k].position, close = chunk->frags[k + 1].position;
        int s = open > offset ? open : offset;
        int e = close < end ? close : end;
        if (s >= e) {
            kept.Append(chunk->frags[k]);
            kept.Append(chunk->frags[k + 1]);
            continue;
        }
        pieces.Append(Piece{s, e});
        if (open < s) {
            kept.Append(Fragment{open, 0});
            kept.Append(Fragment{s, -1});
        }
        if (e < close) {
            kept.Append(Fragment{e, 0});
            kept.Append(Fragment{close, -1});
        }
    }
    if (pieces.Count() == 0)
        return;
    chunk->frags = kept;
    if (kept.Count() == 0)
        chunk->flag = -1;
    Array<DownloadRecord*> records;
    for (const ChunkLink& link : chunk->reses)
        records.Append(link.record);
    for (const Piece& piece : pieces) {
        for (DownloadRecord* record : records) {
            chunk = mChunks[index];
            if (chunk == nullptr)
                return;  // freed when its last resource finished
            ChunkLink* link = nullptr;
            for (ChunkLink& candidate : chunk->reses)
                if (candidate.record == record)
                    link = &candidate;
            if (link == nullptr || record->IsSettled())
                continue;
            int s = piece.begin > record->mOffset ? piece.begin : record->mOffset;
            int recordEnd = record->mOffset + record->mLength;
            int e = piece.end < recordEnd ? piece.end : recordEnd;
            if (s >= e)
                continue;
            // A digest stands for the bytes only when the whole resource comes in this delivery:
            // it is taken up at the resource's first byte while nothing has arrived yet.
            if (s == record->mOffset && record->mFinished == 0) {
                const Md5Digest* digest = FindDigest(digests, _dword(record->mOffset), _dword(record->mLength));
                record->deliveredIn = digest != nullptr ? mDelivery : 0;
                if (digest != nullptr)
                    record->deliveredDigest = *digest;
            }
            const Md5Digest* known = record->deliveredIn == mDelivery ? &record->deliveredDigest : nullptr;
            if (!record->AddData(bytes + (s - offset), _dword(e - s), _dword(s - record->mOffset), mManager, mVerbose,
                                 known))
                continue;
            link->contributed += e - s;
            // A settled record is unlinked. A record whose count fell back to 0 failed its
            // checksum; its chunks are reset, which makes the remaining pieces of this delivery
            // stale, so feeding stops.
            if (record->IsSettled()) {
                Unlink(record);
            } else if (record->mFinished == 0) {
                // Its checksum failed: every chunk it spans is fetched again.
                ResetChunks(record);
                return;
            }
        }
    }
}

// -- speed and progress ----------------------------------------------------------------------

void ResourceDownloader::RollSpeed(_dword now) {
    if (now - mSpeedStart >= _dword(1000 * (_SPEED_BUCKETS + 1))) {
        for (_dword& bucket : mSpeed)
            bucket = 0;
        mSpeedStart = now;
        return;
    }
    while (now - mSpeedStart >= 1000) {
        for (int i = _SPEED_BUCKETS - 1; i > 0; i--)
            mSpeed[i] = mSpeed[i - 1];
        mSpeed[0] = 0;
        mSpeedStart += 1000;
    }
}

// The average is in KiB per second over the newest n buckets. For example, 3 seconds with 3072,
// 1024 and 2048 bytes give 2.0. Asking for more than 9 seconds uses every bucket, and asking for
// less than 1 uses one.
float ResourceDownloader::GetSpeed(int seconds) {
    ScopedLock hold(mLock);
    RollSpeed(TickMilliseconds());
    int n = seconds > 9 ? _SPEED_BUCKETS : seconds < 1 ? 1 : seconds;
    _qword sum = 0;
    for (int i = 0; i < n; i++)
        sum += mSpeed[i];
    return float(double(sum) / 1024.0 / n);
}

_dword ResourceDownloader::GetTotalReceived() {
    ScopedLock hold(mLock);
    return mTotalReceived;
}

void ResourceDownloader::ResetTotalReceived() {
    ScopedLock hold(mLock);
    mTotalReceived = 0;
}

// Only priorities 3 to 1 are reported, so priority-0 tasks, the full download among them, never
// appear. Tasks whose user value is 0 are skipped too.
void ResourceDownloader::EnumerateProgress(ProgressCallback callback, void* user) {
    if (callback == nullptr)
        return;
    ScopedLock hold(mLock);
    for (int priority = 3; priority >= 1; priority--)
        for (DownloadTask* task : mTasks[priority])
            if (task->GetUserValue() != 0)
                for (const DownloadRecord* record : task->Records())
                    callback(record->source, record->mLength, record->mFinished, task->GetUserValue(), priority,
                             user);
}

} // namespace Volux
