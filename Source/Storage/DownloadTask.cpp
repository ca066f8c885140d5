/*
 * Tracks resource downloads in two layers. A DownloadRecord collects one resource's bytes, whole
 * or in pieces at offsets, checks the MD5 against its expected checksum, unpacks compressed data
 * when the manager wants it unpacked, and writes the result through the resource manager. A
 * DownloadTask groups records registered with its owning ResourceDownloader and reports their
 * progress under the owner's lock. Flag bits mark a task as paused, finished, sealed against
 * duplicate checks, or loading; while it is loading, no streams are handed out until
 * CompleteLoading has opened them.
 */
#include "Storage/DownloadTask.h"

#include <cstring>

#include "Common/Compression.h"
#include "Common/LocalTime.h"
#include "Common/Log.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

// -- records ---------------------------------------------------------------------------------

bool DownloadRecord::AddData(const _byte* bytes, _dword length, _dword offset, IResourceManager* manager,
                             bool verbose, const Md5Digest* digest) {
    if (IsSettled())
        return false;
    // A length of -1 means unknown: the first call fixes mLength to this body's size and forces
    // the offset to 0.
    if (mLength == -1) {
        // A loose resource arrives in one piece and tells its length.
        if (length > _dword(_MAX_LENGTH)) {
            Fail(u"body over the limit");
            return false;
        }
        mLength = int(length);
        offset = 0;
    }
    // Both sums are widened to 64 bits so they cannot wrap past the check; with mLength 100,
    // offset 60 and length 50 the end is 110, so the data is rejected.
    if (_qword(offset) + length > _qword(mLength) || _qword(mFinished) + length > _qword(mLength)) {
        PrintLine(u"[DL] Data outside the resource : %ls", name.Text());
        return false;
    }
    // When one call carries every byte, the record's buffer is skipped and Finish hashes and
    // stores the caller's bytes directly.
    if (bytes != nullptr && length > 0 && offset == 0 && length == _dword(mLength) && mFinished == 0) {
        // The whole resource at once: checked and stored straight from the caller's bytes.
        buffer.Reset();
        mFinished = mLength;
        Finish(bytes, manager, verbose, digest);
        return true;
    }
    if (bytes != nullptr && length > 0) {
        // The buffer is allocated once, at the full length, on the first partial piece, so every
        // later piece copies straight to its offset.
        if (buffer.data == nullptr && !buffer.Allocate(_dword(mLength))) {
            PrintLine(u"[KL] Out of memory : %d bytes for %ls", mLength, name.Text());
            return false;
        }
        std::memcpy(buffer.data + offset, bytes, length);
    }
    mFinished += int(length);
    if (mFinished == mLength)
        Finish(buffer.data, manager, verbose, digest);
    return true;
}

void DownloadRecord::Fail(const char16_t* why) {
    PrintBoth(u"[DL] Download failed : %ls (%ls) - %ls", name.Text(), source.Text(), why);
    failed = true;
    buffer.Reset();
    mFinished = 0;
}

// Dropping the bytes and the count makes the whole resource be fetched again; a zero-length
// resource has nothing to fetch, so unless it has failed it is finished at once with no bytes.
void DownloadRecord::Reset(IResourceManager* manager, bool verbose) {
    buffer.Reset();
    mFinished = 0;
    if (mLength == 0 && !failed)
        Finish(nullptr, manager, verbose, nullptr);
}

void DownloadRecord::Finish(const _byte* bytes, IResourceManager* manager, bool verbose, const Md5Digest* known) {
    // Null bytes mean an empty body, so the size hashed and stored is 0 rather than mLength.
    _dword size = bytes != nullptr ? _dword(mLength) : 0;
    Md5Digest digest = known != nullptr ? *known : ComputeMd5(bytes, size);
    if (!checksum.IsZero() && checksum != digest) {
        WString text = ChecksumText(digest);
        if (loose)
            PrintBoth(u"[DL] Bad checksum : %ls (%ls) - %ls", name.Text(), source.Text(), text.Text());
        else
            PrintBoth(u"[DL] Bad checksum : %ls - %ls", name.Text(), text.Text());
        // No bytes can ever match a wrong checksum of an empty resource, and a source that
        // keeps sending wrong bytes is not asked for ever.
        if (mLength == 0 || ++badChecksums >= _MAX_BAD_CHECKSUMS) {
            Fail(u"checksum never matched");
            return;
        }
        // The mLength check above keeps this Reset from re-entering Finish for an empty resource,
        // which would compute the same digest again.
        Reset(manager, verbose);
        return;
    }
    if (verbose) {
        WString text = ChecksumText(digest);
        if (loose)
            PrintLine(u"[DL] Finish resource : %ls (%ls) - %ls", name.Text(), source.Text(), text.Text());
        else
            PrintLine(u"[DL] Finish resource : %ls - %ls", name.Text(), text.Text());
    }
    if (manager == nullptr) {
        Fail(u"no resource manager");
        return;
    }
    // If unpacking fails, the packed bytes are stored as they came.
    if (bytes != nullptr && !manager->GetKeepPacked() && IsCompressedBlock(bytes, size)) {
        ByteBuffer unpacked;
        if (unpacked.Attach(bytes, size, true) && UnpackBuffer(unpacked) && unpacked.data != nullptr) {
            // The unpacked data moves into the record's buffer so it outlives this block, and
            // bytes and size now describe the unpacked body.
            buffer.Attach(unpacked.data, unpacked.size, true);
            bytes = buffer.data;
            size = buffer.size;
        } else {
            PrintBoth(u"[DL] Decompress resource fail: %ls(%ls)", name.Text(), source.Text());
        }
    }
    // Both calls receive the expected checksum, not a digest of any unpacked bytes.
    bool written = loose ? manager->WriteLooseResource(name, bytes, size, checksum)
                         : manager->WriteResource(name, bytes, size, checksum);
    buffer.Reset();
    if (!written) {
        // Refetching would not help the store; the resource is left for the next run.
        Fail(u"store failed");
        return;
    }
    stored = true;
}

// -- tasks -----------------------------------------------------------------------------------

DownloadTask::DownloadTask(ResourceDownloader* owner, int priority, _dword user, _dword flags, TaskCallback callback,
                           void* callbackData)
    : mOwner(owner), mLock(owner->Lock()), mUser(user), mPriority(priority), mFlag(int(flags)),
      mCallback(callback), mCallbackData(callbackData) {}

// Records go back to the owning downloader, and each non-null stream goes to the manager when
// there is one.
DownloadTask::~DownloadTask() {
    for (DownloadRecord* record : mRecords)
        mOwner->ReleaseRecord(record);
    IResourceManager* manager = mOwner->Manager();
    for (IDataStream*& stream : mStreams)
        if (stream != nullptr && manager != nullptr)
            manager->Release(stream);
}

bool DownloadTask::IsPaused() const { return (AtomicRead(&mFlag) & _PAUSED) != 0; }

void DownloadTask::Pause() {
    ScopedLock hold(mLock);
    mFlag |= _PAUSED;
}

void DownloadTask::Resume() {
    ScopedLock hold(mLock);
    mFlag &= ~_PAUSED;
}

// Called with the lock held. Records of unknown length count _UNKNOWN_LENGTH bytes toward the
// total, and both sums are clamped to the int range.
void DownloadTask::Recompute() {
    _dword finished = 0;
    _qword total = 0, done = 0;
    for (const DownloadRecord* record : mRecords) {
        total += _qword(record->mLength == -1 ? _UNKNOWN_LENGTH : record->mLength);
        done += _qword(record->mFinished);
        if (record->IsFinished())
            finished++;
    }
    mFinishedCount = finished;
    mTotalBytes = total > 0x7FFFFFFF ? 0x7FFFFFFF : int(total);
    mFinishedBytes = done > 0x7FFFFFFF ? 0x7FFFFFFF : int(done);
    float progress;
    // A task with no records counts as finished, since 0 equals the record count.
    if (finished == mRecords.Count()) {
        progress = 1.0f;
        mFlag |= _FINISHED;
    } else {
        progress = total == 0 ? 0.0f : float(double(done) / double(total));
        // Unfinished tasks stop at 0.9999, so 999999 of 1000000 bytes reports 0.9999 and 1.0 is
        // left for finished tasks.
        if (progress > 0.9999f)
            progress = 0.9999f;
    }
    AtomicExchangeFloat(&mProgress, progress);
}

// A paused or loading task reports its cached value; otherwise the sums are recomputed under the
// lock at most once per 100 ms, and the unsigned tick difference survives the counter's wrap.
float DownloadTask::GetProgress() {
    int flags = AtomicRead(&mFlag);
    if (flags & _FINISHED)
        return 1.0f;
    if (flags & (_PAUSED | _LOADING))
        return AtomicReadFloat(&mProgress);
    _dword now = TickMilliseconds();
    if (mComputed && now - mLastComputed < 100)
        return AtomicReadFloat(&mProgress);
    ScopedLock hold(mLock);
    mLastComputed = now;
    mComputed = true;
    Recompute();
    return mProgress;
}

int DownloadTask::GetTotalBytes() {
    ScopedLock hold(mLock);
    Recompute();
    return mTotalBytes;
}

int DownloadTask::GetFinishedBytes() {
    ScopedLock hold(mLock);
    Recompute();
    return mFinishedBytes;
}

_dword DownloadTask::GetResourceCount() {
    ScopedLock hold(mLock);
    return mRecords.Count();
}

// Returns the count from the last Recompute, which this method does not run.
_dword DownloadTask::GetFinishedCount() {
    ScopedLock hold(mLock);
    return mFinishedCount;
}

_dword DownloadTask::GetFailedCount() {
    ScopedLock hold(mLock);
    _dword failed = 0;
    for (const DownloadRecord* record : mRecords)
        failed += record->failed ? 1 : 0;
    return failed;
}

// Names given by index or list are the fetch sources, not the stored names; a bad index yields an
// empty string.
WString DownloadTask::GetResourceName(_dword index) {
    ScopedLock hold(mLock);
    return mRecords.IsIndexValid(index) ? mRecords[index]->source : WString();
}

int DownloadTask::GetResourceLength(_dword index) {
    ScopedLock hold(mLock);
    return mRecords.IsIndexValid(index) ? mRecords[index]->mLength : 0;
}

int DownloadTask::GetResourceFinished(_dword index) {
    ScopedLock hold(mLock);
    return mRecords.IsIndexValid(index) ? mRecords[index]->mFinished : 0;
}

void DownloadTask::GetAllNames(Array<WString>& list) {
    ScopedLock hold(mLock);
    for (const DownloadRecord* record : mRecords)
        list.Append(record->source);
}

void DownloadTask::GetFinishedNames(Array<WString>& list) {
    ScopedLock hold(mLock);
    for (const DownloadRecord* record : mRecords)
        if (record->IsFinished())
            list.Append(record->source);
}

void DownloadTask::GetUnfinishedNames(Array<WString>& list) {
    ScopedLock hold(mLock);
    for (const DownloadRecord* record : mRecords)
        if (!record->IsFinished())
            list.Append(record->source);
}

void DownloadTask::AddStream(IDataStream* stream) {
    ScopedLock hold(mLock);
    mStreams.Append(stream);
}

// CompleteLoading fills the streams, so a call while _LOADING is set is a checked error that
// yields null.
IDataStream* DownloadTask::GetStream(_dword index) {
    ScopedLock hold(mLock);
    if (!VOLUX_CHECK(u"Storage/DownloadTask", ( mFlag & _LOADING ) == 0))
        return nullptr;
    return mStreams.IsIndexValid(index) ? mStreams[index] : nullptr;
}

// Only priorities 0 to 3 are accepted, and the owner is asked to move the task from its current
// priority to the new one.
void DownloadTask::SetPriority(int priority) {
    if (priority < 0 || priority > 3)
        return;
    ScopedLock hold(mLock);
    if (priority != mPriority)
        mOwner->MoveTask(this, mPriority, priority);
}

void DownloadTask::SetName(const char16_t* name) {
    ScopedLock hold(mLock);
    if (mName.Compare(NonNull(name)) != 0)
        mName = NonNull(name);
}

bool DownloadTask::AddResource(const char16_t* name, const char16_t* source) {
    ScopedLock hold(mLock);
    WString from(NonNull(source)[0] != 0 ? source : name);
    if (!from.StartsWith(u"http://", false))
        from = Path::LowerPath(from);
    // Unless the task is sealed, a source already present adds nothing and still reports success.
    if ((mFlag & _SEALED) == 0) {
        for (const DownloadRecord* record : mRecords)
            if (record->source.Compare(from) == 0)
                return true;
    }
    DownloadRecord* record = mOwner->Register(name, from, this);
    if (record == nullptr)
        return false;
    mRecords.Append(record);
    // A new record is unfinished, so the finished flag and cached progress are reset.
    mFlag &= ~_FINISHED;
    AtomicExchangeFloat(&mProgress, 0.0f);
    return true;
}

namespace {

// True when one of the ":"-separated tags of package is tag (case-insensitive, trimmed).
bool PackageHasTag(const char16_t* package, const char16_t* tag) {
    // For the package "base: Needed :extra" and the tag "needed", the trimmed parts are "base",
    // "Needed" and "extra", and the second matches; because the loop runs while start <= Length,
    // the empty part after a final colon is compared too.
    WString wanted(tag);
    wanted.Trim(u" \t");
    WString text(package);
    int start = 0;
    while (start <= text.Length()) {
        int end = start;
        while (end < text.Length() && text[end] != u':')
            end++;
        WString part = text.Substring(start, end - start);
        part.Trim(u" \t");
        if (part.Compare(wanted, false) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

struct AddContext {
    DownloadTask* task;
    const char16_t* tag;  // null = every entry
    Array<WString>* names;
};

bool CollectEntry(const char16_t* name, int, int, const Md5Digest&, const char16_t* package, void* arg1, void*) {
    AddContext* context = static_cast<AddContext*>(arg1);
    if (context->tag == nullptr || PackageHasTag(package, context->tag))
        context->names->Append(WString(name));
    return true;
}

} // namespace

// _SEALED is set first, so AddResource skips its duplicate check for these and any later
// additions. Names are gathered before any is added, so AddResource, which takes the same lock
// again, never runs inside the enumeration.
void DownloadTask::AddSelected(const char16_t* tag) {
    const ResourceManifest* manifest = mOwner->Manifest();
    if (manifest == nullptr)
        return;
    ScopedLock hold(mLock);
    mFlag |= _SEALED;
    Array<WString> names;
    AddContext context{this, tag, &names};
    manifest->EnumerateEntries(CollectEntry, &context, nullptr);
    for (const WString& name : names)
        AddResource(name, u"");
}

void DownloadTask::AddTagged(const char16_t* tag) { AddSelected(NonNull(tag)); }
void DownloadTask::AddAll() { AddSelected(nullptr); }
void DownloadTask::AddNeeded() { AddSelected(u"needed"); }

void DownloadTask::Announce() {
    ScopedLock hold(mLock);
    for (const DownloadRecord* record : mRecords)
        mOwner->CallHook(record->source, this);
}

bool DownloadTask::AllSettled() const {
    for (const DownloadRecord* record : mRecords)
        if (!record->IsSettled())
            return false;
    return true;
}

// One stream per record is appended in record order, null where the record is unfinished or cannot
// be loaded; clearing _LOADING last is what lets GetStream answer.
void DownloadTask::CompleteLoading(IResourceManager* manager) {
    VOLUX_CHECK(u"Storage/DownloadTask", mFlag & _LOADING);
    for (const DownloadRecord* record : mRecords) {
        IDataStream* stream = nullptr;
        ByteBuffer bytes;
        if (record->IsFinished() && manager != nullptr && manager->LoadResource(record->name, bytes, true))
            stream = manager->CreateMemStream(record->name, bytes, Md5Digest());
        mStreams.Append(stream);
    }
    mFlag &= ~_LOADING;
}

} // namespace Volux
