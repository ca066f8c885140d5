// The resource downloader: fetches what download tasks ask for. The game's resources are
// published as one large chunk file laid out by the manifest; the downloader cuts it into
// chunks of _CHUNK_SIZE bytes, hands whole chunks to its downloaders, keeps per chunk the byte
// intervals still missing and feeds arriving bytes to every resource that overlaps them.
// Resources outside the chunk file (full "http://" addresses) are fetched whole. Tasks are
// served by priority.
//
// Memory follows the work in progress: a chunk exists only while it is fetched or still has
// unfinished resources, and a resource's bytes are held only until it is stored.
//
// One lock guards the tasks, records, chunks and the downloaders' queues; finishing a
// resource stores it through the resource manager while that lock is held.
#pragma once

#include "Common/Array.h"
#include "Common/Hash.h"
#include "Common/WString.h"
#include "Platform/Thread.h"
#include "Storage/DownloadTask.h"
#include "Storage/Downloader.h"

namespace Volux {

class IResourceManager;
class ResourceManifest;

// Called with every source a task registers or announces.
using RegisterHook = void (*)(const char16_t* source, IDownloadTask* task);
using ProgressCallback = void (*)(const char16_t* source, int length, int finished, _dword userValue, int priority,
                                  void* user);

class IResourceDownloader {
public:
    virtual ~IResourceDownloader() = default;                                               // 0
    virtual void SetVerbose(bool verbose) = 0;                                              // 1
    virtual bool IsVerbose() const = 0;                                                     // 2
    virtual void SetRegisterHook(RegisterHook hook) = 0;                                    // 3
    virtual IDownloader* AddCopyDownloader(const char16_t* source) = 0;                     // 4
    virtual IDownloader* AddWebDownloader(const char16_t* baseUrl) = 0;                     // 5
    virtual void RemoveDownloader(IDownloader*& downloader) = 0;                            // 6
    virtual void RemoveAllDownloaders() = 0;                                                // 7
    virtual _dword GetDownloaderCount() = 0;                                                // 8
    virtual IDownloader* GetDownloader(_dword index) = 0;                                   // 9
    virtual IDownloadTask* CreateTask(int priority, _dword user) = 0;                       // 10
    virtual IDownloadTask* CreateLoadingTask(int priority, _dword user, TaskCallback callback, void* data) = 0;  // 11
    virtual void DestroyTask(IDownloadTask*& task) = 0;                                     // 12
    virtual void DestroyAllTasks() = 0;                                                     // 13
    virtual bool AreDownloadersPaused() = 0;                                                // 14
    virtual void PauseDownloaders() = 0;                                                    // 15
    virtual void ResumeDownloaders() = 0;                                                   // 16
    virtual void StartFullDownload() = 0;                                                   // 17
    virtual void StopFullDownload() = 0;                                                    // 18
    virtual float GetSpeed(int seconds) = 0;                                                // 19
    virtual _dword GetTotalReceived() = 0;                                                  // 20
    virtual void ResetTotalReceived() = 0;                                                  // 21
    virtual void EnumerateProgress(ProgressCallback callback, void* user) = 0;              // 22
};

class ResourceDownloader : public IResourceDownloader, private IDownloadSink {
public:
    static constexpr int _CHUNK_SIZE = 65536;
    static constexpr int _SPEED_BUCKETS = 10;
    // Consecutive idle chunks handed out in one range request at most.
    static constexpr int _CHUNKS_PER_REQUEST = 16;
    // How long one need-work call may spend completing loading tasks.
    static constexpr _dword _LOADING_CHECK_MS = 30;
    // Handed-back work waits at least this long before it is offered again, doubling per
    // hand-back up to _MAX_RETRY_WAIT.
    static constexpr _dword _FIRST_RETRY_WAIT = 1000;
    static constexpr _dword _MAX_RETRY_WAIT = 30000;
    // A full address given back this often is given up for this run.
    static constexpr int _MAX_FETCH_FAILURES = 5;

    // Neither is owned; the manifest must stay loaded while the downloader lives.
    ResourceDownloader(IResourceManager* manager, const ResourceManifest* manifest);
    ~ResourceDownloader() override;
    ResourceDownloader(const ResourceDownloader&) = delete;
    ResourceDownloader& operator=(const ResourceDownloader&) = delete;

    void SetVerbose(bool verbose) override { mVerbose = verbose; }
    bool IsVerbose() const override { return mVerbose; }
    void SetRegisterHook(RegisterHook hook) override;
    IDownloader* AddCopyDownloader(const char16_t* source) override;
    IDownloader* AddWebDownloader(const char16_t* baseUrl) override;
    // Takes over a downloader of another kind (made with Lock() and NextDownloaderIndex()) and
    // starts it; null (and deleted) when its worker cannot start.
    IDownloader* AddDownloader(Downloader* downloader);
    int NextDownloaderIndex();
    void RemoveDownloader(IDownloader*& downloader) override;
    void RemoveAllDownloaders() override;
    _dword GetDownloaderCount() override;
    IDownloader* GetDownloader(_dword index) override;
    IDownloadTask* CreateTask(int priority, _dword user) override;
    IDownloadTask* CreateLoadingTask(int priority, _dword user, TaskCallback callback, void* data) override;
    void DestroyTask(IDownloadTask*& task) override;
    void DestroyAllTasks() override;
    bool AreDownloadersPaused() override;
    void PauseDownloaders() override;
    void ResumeDownloaders() override;
    void StartFullDownload() override;
    void StopFullDownload() override;
    float GetSpeed(int seconds) override;
    _dword GetTotalReceived() override;
    void ResetTotalReceived() override;
    void EnumerateProgress(ProgressCallback callback, void* user) override;

    // For tasks (under the lock): a shared record for the source, or null (logged).
    DownloadRecord* Register(const char16_t* name, const char16_t* source, IDownloadTask* task);
    void ReleaseRecord(DownloadRecord* record);
    void MoveTask(DownloadTask* task, int from, int to);
    void CallHook(const char16_t* source, IDownloadTask* task);
    CriticalSection& Lock() { return mLock; }
    IResourceManager* Manager() const { return mManager; }
    const ResourceManifest* Manifest() const { return mManifest; }
    bool IsFullTask(const IDownloadTask* task) const { return task == mFullTask; }

    // Chunks alive now (tests and the memory check of the benchmark).
    _dword LiveChunkCount();
    _dword LiveTaskCount();

private:
    struct Fragment {
        int position;
        int flag;  // 0 opens a missing interval, -1 closes it
    };
    struct ChunkLink {
        DownloadRecord* record;
        int contributed;  // bytes this chunk gave the record
    };
    struct Chunk {
        int flag = 0;  // 0 idle, n > 0 handed to n downloaders, -1 complete
        Array<Fragment> frags;
        Array<ChunkLink> reses;
        int handBacks = 0;
        _dword retryAt = 0;
    };

    // IDownloadSink, under the lock.
    void NeedWork(Downloader* downloader) override;
    void PlanDigests(const DownloadRecord* record, _dword offset, _dword length, Array<SpanDigest>& spans) override;
    void OnData(Downloader* downloader, DownloadRecord* record, const _byte* bytes, _dword length, _dword offset,
                const Array<SpanDigest>& digests) override;
    void OnRequestEnd(Downloader* downloader, const DownloadRequest& request, bool delivered) override;

    bool PickWork(Downloader* downloader);
    void CompleteLoadingTasks();
    void OnChunkData(const _byte* bytes, int length, int offset, const Array<SpanDigest>& digests);
    bool ChunkRange(const DownloadRecord* record, int& first, int& last) const;
    bool Link(DownloadRecord* record);
    void Unlink(DownloadRecord* record);
    void ResetChunks(DownloadRecord* record);
    void FreeChunk(int index);
    void FreeChunkTable();
    void RollSpeed(_dword now);
    void DestroyTaskLocked(DownloadTask* task);
    static _dword RetryWait(int failures);

    mutable CriticalSection mLock;
    IResourceManager* mManager;
    const ResourceManifest* mManifest;
    bool mVerbose = false;
    RegisterHook mHook = nullptr;
    Array<Downloader*> mDownloaders;
    Array<DownloadTask*> mTasks[4];
    Array<DownloadTask*> mLoading;
    DownloadTask* mFullTask = nullptr;
    Hash<WString, DownloadRecord*> mRecords;  // a full download holds one per resource: thousands
    Chunk** mChunks = nullptr;
    int mChunkCount = 0;
    int mChunkFileSize = 0;
    int mNextIndex = 0;
    _dword mTotalReceived = 0;
    _dword mSpeed[_SPEED_BUCKETS] = {};
    _dword mSpeedStart = 0;
    _dword mDelivery = 0;  // counts OnData calls; a record's deliveredIn refers to one
};

} // namespace Volux
