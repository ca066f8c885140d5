// Downloaders: the sources of bytes under the resource downloader. Each owns a worker thread
// and a queue of requests (byte ranges of the chunk file, or whole bodies for one record),
// fetches them one after another without the shared lock held and hands the bytes over
// through its sink. WebDownloader fetches over HTTP with a transfer handle of its own (one
// libcurl handle is never used from two threads); CopyDownloader reads a local chunk file or
// a folder.
//
// Only a complete, successful body is delivered. A failed request is tried again after a
// back-off that doubles with each failure in a row (so a 404 costs one request per few
// seconds, not one per pass), and after _MAX_ATTEMPTS failures it is handed back to the
// sink, which decides when the work is offered again.
#pragma once

#include "Common/Array.h"
#include "Common/ByteBuffer.h"
#include "Common/Md5.h"
#include "Common/WString.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Platform/WorkerThread.h"

namespace Volux {

struct DownloadRecord;
struct WebConnection;
class Downloader;

struct DownloadRequest {
    WString name;   // the file to fetch; empty for a range request
    WString extra;  // the task's name for whole-body requests
    DownloadRecord* record = nullptr;  // the record a whole-body request feeds
    int begin = -1;  // [begin, end) in the chunk file; -1 for a whole-body request
    int end = -1;
    int attempts = 0;
};

// The MD5 of one span of delivered bytes, at an offset in OnData's coordinates.
struct SpanDigest {
    _dword offset = 0;
    _dword length = 0;
    Md5Digest digest;
};

// What a downloader calls back, always with the shared lock held.
class IDownloadSink {
public:
    // The queue ran dry: queue more with AddRange/AddFile if there is work.
    virtual void NeedWork(Downloader* downloader) = 0;
    // Which spans of bytes about to be delivered (length bytes at offset) the sink wants
    // checksums of. The downloader works them out without the lock, so deliveries of several
    // downloaders are checked side by side, and hands them to OnData sorted as listed.
    virtual void PlanDigests(const DownloadRecord* record, _dword offset, _dword length,
                             Array<SpanDigest>& spans) = 0;
    // Bytes of a request: for a range request at an absolute chunk-file offset and record
    // null; for a whole-body request the whole body at 0. digests holds the planned spans
    // that lie inside the bytes, each with the MD5 of exactly these bytes.
    virtual void OnData(Downloader* downloader, DownloadRecord* record, const _byte* bytes, _dword length,
                        _dword offset, const Array<SpanDigest>& digests) = 0;
    // The request leaves the downloader: delivered, or given up (failed too often, refused or
    // dropped when the downloader goes).
    virtual void OnRequestEnd(Downloader* downloader, const DownloadRequest& request, bool delivered) = 0;

protected:
    ~IDownloadSink() = default;
};

class IDownloader {
public:
    virtual WStringPtr GetBase() const = 0;                                                  // 0
    virtual void SetSink(IDownloadSink* sink) = 0;                                           // 1
    virtual bool AddRange(int begin, int end) = 0;                                           // 2
    virtual bool AddFile(DownloadRecord* record, const char16_t* name, const char16_t* extra) = 0;  // 3
    virtual ~IDownloader() = default;                                                        // 4
};

class Downloader : public IDownloader {
public:
    static constexpr int _PERIOD = 10;            // ms between worker passes
    static constexpr int _MAX_ATTEMPTS = 3;       // failures before a request is handed back
    static constexpr _dword _FIRST_BACKOFF = 250; // ms, doubled per failure in a row
    static constexpr _dword _MAX_BACKOFF = 8000;

    // Hands every queued request back to the sink. Each kind stops the worker in its own
    // destructor first, before its members go while a transfer may still use them.
    ~Downloader() override;
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    WStringPtr GetBase() const override { return mBase; }
    void SetSink(IDownloadSink* sink) override { mSink = sink; }
    bool AddRange(int begin, int end) override;
    bool AddFile(DownloadRecord* record, const char16_t* name, const char16_t* extra) override;

    // Starts the worker; the sink must be set. False when the thread could not start.
    bool Start();
    // Asks the worker to end and waits; a running transfer aborts at its next progress call.
    // Must be called without the shared lock held.
    void Stop();
    void SetPaused(bool paused) { AtomicExchange(&mPaused, paused ? 1 : 0); }
    bool IsPaused() const { return AtomicRead(&mPaused) != 0; }
    int Index() const { return mIndex; }
    // Which work the sink offers: chunk-file ranges, or whole bodies of full addresses.
    virtual bool ServesRanges() const = 0;
    virtual bool ServesAddresses() const = 0;
    // Requests queued now (under the shared lock).
    _dword QueuedCount() const { return mQueue.Count(); }
    // Consecutive failed requests; 0 after a delivered one.
    int FailureRun() const { return AtomicRead(&mFailureRun); }

protected:
    enum Outcome { _DELIVERED, _FAILED, _REFUSED };
    Downloader(CriticalSection& lock, const char16_t* base, int index);
    // Fetches without the lock held; delivers through Deliver.
    virtual Outcome Download(DownloadRequest& request) = 0;
    // Bytes at the request's begin (a whole body: at 0); a piece of a range is delivered with
    // a request whose begin is where the piece starts.
    void Deliver(DownloadRequest& request, const _byte* bytes, _dword length);
    // Parses a trailing "?<digits>" off mBase into the base offset (-1 when none).
    int TakeBaseOffset();

    CriticalSection& mLock;
    WString mBase;
    WorkerThread mWorker;

private:
    static bool Step(WorkerThread* worker, void* self, int value);
    bool RunOne();
    void EndRequest(DownloadRequest* request, bool delivered);

    IDownloadSink* mSink = nullptr;
    int mIndex;
    volatile int mPaused = 0;
    volatile int mFailureRun = 0;
    _dword mResumeAt = 0;  // no request before this tick (worker thread only)
    Array<DownloadRequest*> mQueue;  // under mLock
};

class WebDownloader : public Downloader {
public:
    // base: the address the names are fetched under; "<address>?<n>" fetches ranges of that
    // one address, shifted by n bytes. An empty base fetches full addresses.
    WebDownloader(CriticalSection& lock, const char16_t* base, int index);
    ~WebDownloader() override;
    bool IsValid() const { return mConnection != nullptr; }
    bool ServesRanges() const override { return mBaseOffset >= 0; }
    bool ServesAddresses() const override { return mBase.IsEmpty(); }

protected:
    Outcome Download(DownloadRequest& request) override;

private:
    int mBaseOffset;
    WebConnection* mConnection;
};

class CopyDownloader : public Downloader {
public:
    // source: a chunk file (optionally "<file>?<n>" for an offset) or a folder of files.
    CopyDownloader(CriticalSection& lock, const char16_t* source, int index);
    ~CopyDownloader() override;
    bool ServesRanges() const override { return mFile.IsOpen(); }
    bool ServesAddresses() const override { return false; }

protected:
    Outcome Download(DownloadRequest& request) override;

private:
    int mBaseOffset;
    File mFile;
    bool mFolder = false;
};

} // namespace Volux
