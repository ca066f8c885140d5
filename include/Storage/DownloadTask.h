// Download tasks and the shared download records under them.
//
// A task is what a caller holds while a set of resources is fetched: names, a priority the
// resource downloader picks work by, progress, pause, and for a loading task the finished
// resources loaded into memory streams and a completion callback. Each resource being
// fetched is one download record, shared by every task that asks for it; the record collects
// the bytes, checks them against the expected MD5, unpacks a compressed block when the
// resource manager keeps nothing packed, and stores the result through the resource manager.
//
// Tasks and records are made and destroyed by the resource downloader only, and every field
// below is guarded by its one lock.
#pragma once

#include "Common/Array.h"
#include "Common/ByteBuffer.h"
#include "Common/Md5.h"
#include "Common/WString.h"
#include "Platform/Thread.h"

namespace Volux {

class IDataStream;
class IResourceManager;
class ResourceDownloader;

struct DownloadRecord {
    // Longest resource a record takes: the bytes are held in memory until checked.
    static constexpr int _MAX_LENGTH = 256 << 20;
    // Checksum failures after which a resource is given up for this run.
    static constexpr int _MAX_BAD_CHECKSUMS = 3;

    int references = 1;
    WString name;    // stored under this name
    WString source;  // what is fetched: a chunk-file name, or a full "http://" address
    bool loose = false;  // a full address: no manifest entry, length learnt from the body
    int mLength = -1;    // -1 until the body tells it (loose records)
    int mOffset = -1;    // place in the chunk file; -1 = none
    int mFinished = 0;   // bytes received
    Md5Digest checksum;  // all zero = not compared
    ByteBuffer buffer;   // the bytes so far, sized on the first data
    // Permanently failed for this run (bad checksums over and over, a body over the limit, a
    // store that failed, a fetch given up): never finished, never fetched again.
    bool failed = false;
    bool stored = false;   // finished by a store in this run rather than found stored
    bool inFlight = false; // a whole-body request for it is queued or running
    bool linked = false;   // entered in the chunks it spans
    int badChecksums = 0;
    int fetchFailures = 0;
    _dword retryAt = 0;    // tick before which a whole-body fetch is not tried again
    // The MD5 of the whole resource as one delivery brings it, and which delivery: it stands
    // for the bytes only when every byte came in that delivery.
    Md5Digest deliveredDigest;
    _dword deliveredIn = 0;

    bool IsFinished() const { return !failed && mLength >= 0 && mFinished == mLength; }
    // Settled: finished or failed; a loading task completes once every record is settled.
    bool IsSettled() const { return failed || IsFinished(); }
    // Feeds bytes at a record-relative offset; data for a settled record, past the record or
    // over the limit is ignored (false). Stores the resource when the last byte arrives.
    // digest, when given, is the MD5 of the whole resource as received (so it is not worked
    // out again); the whole resource in one piece is then checked and stored without a copy.
    bool AddData(const _byte* bytes, _dword length, _dword offset, IResourceManager* manager, bool verbose,
                 const Md5Digest* digest = nullptr);
    // Drops the bytes so the resource is fetched again; a record of length 0 is checked and
    // stored at once (and fails for good when no data can match its checksum).
    void Reset(IResourceManager* manager, bool verbose);
    void Fail(const char16_t* why);

private:
    void Finish(const _byte* bytes, IResourceManager* manager, bool verbose, const Md5Digest* digest);
};

class IDownloadTask;
using TaskCallback = void (*)(IDownloadTask* task, void* data);

class IDownloadTask {
public:
    virtual float GetProgress() = 0;                                       // 0
    virtual int GetTotalBytes() = 0;                                       // 1
    virtual int GetFinishedBytes() = 0;                                    // 2
    virtual _dword GetResourceCount() = 0;                                 // 3
    virtual _dword GetFinishedCount() = 0;                                 // 4
    virtual WString GetResourceName(_dword index) = 0;                     // 5
    virtual int GetResourceLength(_dword index) = 0;                       // 6
    virtual int GetResourceFinished(_dword index) = 0;                     // 7
    virtual void GetAllNames(Array<WString>& list) = 0;                    // 8
    virtual void GetFinishedNames(Array<WString>& list) = 0;               // 9
    virtual void GetUnfinishedNames(Array<WString>& list) = 0;             // 10
    virtual _dword GetUserValue() const = 0;                               // 11
    virtual void AddStream(IDataStream* stream) = 0;                       // 12
    virtual IDataStream* GetStream(_dword index) = 0;                      // 13
    virtual int GetPriority() const = 0;                                   // 14
    virtual void SetPriority(int priority) = 0;                            // 15
    virtual WStringPtr GetName() const = 0;                                // 16
    virtual void SetName(const char16_t* name) = 0;                        // 17
    virtual void Pause() = 0;                                              // 18
    virtual void Resume() = 0;                                             // 19
    virtual bool IsPaused() const = 0;                                     // 20
    virtual bool AddResource(const char16_t* name, const char16_t* source) = 0;  // 21
    virtual void AddTagged(const char16_t* tag) = 0;                       // 22
    virtual void AddAll() = 0;                                             // 23
    virtual void AddNeeded() = 0;                                          // 24
    virtual void Announce() = 0;                                           // 25
    // Records given up for this run: they never finish, so progress stays below 1.
    virtual _dword GetFailedCount() = 0;                                   // 26

protected:
    ~IDownloadTask() = default;  // destroyed through the resource downloader only
};

class DownloadTask final : public IDownloadTask {
public:
    enum Flag { _SEALED = 1, _PAUSED = 2, _LOADING = 4, _FINISHED = 8 };
    // A length of -1 (not known yet) counts as this much in the totals.
    static constexpr int _UNKNOWN_LENGTH = 0x40000;
    static constexpr int _LOW = 0, _NORMAL = 2, _HIGH = 3;

    DownloadTask(ResourceDownloader* owner, int priority, _dword user, _dword flags, TaskCallback callback,
                 void* callbackData);
    ~DownloadTask();
    DownloadTask(const DownloadTask&) = delete;
    DownloadTask& operator=(const DownloadTask&) = delete;

    float GetProgress() override;
    int GetTotalBytes() override;
    int GetFinishedBytes() override;
    _dword GetResourceCount() override;
    _dword GetFinishedCount() override;
    WString GetResourceName(_dword index) override;
    int GetResourceLength(_dword index) override;
    int GetResourceFinished(_dword index) override;
    void GetAllNames(Array<WString>& list) override;
    void GetFinishedNames(Array<WString>& list) override;
    void GetUnfinishedNames(Array<WString>& list) override;
    _dword GetUserValue() const override { return mUser; }
    void AddStream(IDataStream* stream) override;
    // The loaded stream of record index (null when its load failed or it failed), or one
    // added later with AddStream; null out of range or while loading.
    IDataStream* GetStream(_dword index) override;
    int GetPriority() const override { return mPriority; }
    void SetPriority(int priority) override;
    WStringPtr GetName() const override { return mName; }
    void SetName(const char16_t* name) override;
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;
    bool AddResource(const char16_t* name, const char16_t* source) override;
    void AddTagged(const char16_t* tag) override;
    void AddAll() override;
    void AddNeeded() override;
    void Announce() override;
    _dword GetFailedCount() override;

    // Called by the resource downloader under its lock.
    _dword Flags() const { return mFlag; }
    const Array<DownloadRecord*>& Records() const { return mRecords; }
    // Where the first record not yet settled may be: the ones before it are all settled, and
    // a settled record stays settled, so a search for work starts here.
    _dword FirstOpenRecord() {
        while (mFirstOpen < mRecords.Count() && mRecords[mFirstOpen]->IsSettled())
            mFirstOpen++;
        return mFirstOpen;
    }
    bool AllSettled() const;
    // Loads every finished resource into a memory stream and clears _LOADING. The callback
    // is not called here: the downloader calls it once the task has left its loading list.
    void CompleteLoading(IResourceManager* manager);
    TaskCallback Callback() const { return mCallback; }
    void* CallbackData() const { return mCallbackData; }
    void SetPriorityField(int priority) { mPriority = priority; }

private:
    void AddSelected(const char16_t* tag);
    void Recompute();

    ResourceDownloader* mOwner;
    CriticalSection& mLock;
    WString mName;
    _dword mUser;
    int mPriority;
    volatile int mFlag;
    _dword mLastComputed = 0;
    bool mComputed = false;
    volatile float mProgress = 0.0f;
    int mTotalBytes = 0;
    int mFinishedBytes = 0;
    _dword mFinishedCount = 0;
    TaskCallback mCallback;
    void* mCallbackData;
    Array<DownloadRecord*> mRecords;
    _dword mFirstOpen = 0;
    Array<IDataStream*> mStreams;  // one per record after loading, then any added
};

} // namespace Volux
