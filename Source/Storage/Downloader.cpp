/*
 * Runs download requests on a worker thread. Range or whole-file requests queue on a Downloader,
 * and RunOne pops the front, lets the concrete downloader fetch it, and reports the end to a sink.
 * WebDownloader fetches through a web connection into a size-capped body collector, and
 * CopyDownloader reads a local file or folder; either can take a trailing "?number" on its base as
 * an offset for every range. Delivered bytes reach the sink with MD5 digests of the spans it
 * plans, computed outside the shared lock, while failures back the whole downloader off and
 * requeue the request.
 */
#include "Storage/Downloader.h"

#include <cstring>

#include "Common/LocalTime.h"
#include "Common/Log.h"
#include "Storage/DownloadTask.h"
#include "Storage/WebTransfer.h"

namespace Volux {

namespace {

// The signed difference is correct across the tick counter's wrap: with at 0xFFFFFFF0 and now 5
// the difference is 21, so the time is due.
bool Due(_dword now, _dword at) { return int(now - at) >= 0; }

// Collects a body up to a ceiling; a longer body is noted and dropped, never grown into.
struct BodySink {
    ByteBuffer* buffer;
    _dword used;
    _dword ceiling;
    bool over;
};

// Once over, the sink ignores every later piece. Growth doubles the buffer, or grows it at least
// to what is needed, and never passes the ceiling: at size 0 a 1000-byte piece grows it to 1000,
// and a following 200-byte piece doubles it to 2000. A failed resize also counts as over.
void CollectBody(const _byte* bytes, _dword length, _qword, void* argument1, void*) {
    BodySink* sink = static_cast<BodySink*>(argument1);
    if (sink->over || _qword(sink->used) + length > sink->ceiling) {
        sink->over = true;
        return;
    }
    if (sink->used + length > sink->buffer->size) {
        _qword grown = _qword(sink->buffer->size) * 2;
        if (grown < _qword(sink->used) + length)
            grown = _qword(sink->used) + length;
        if (grown > sink->ceiling)
            grown = sink->ceiling;
        if (!sink->buffer->Resize(_dword(grown))) {
            sink->over = true;
            return;
        }
    }
    std::memcpy(sink->buffer->data + sink->used, bytes, length);
    sink->used += length;
}

} // namespace

// -- the job loop ----------------------------------------------------------------------------

Downloader::Downloader(CriticalSection& lock, const char16_t* base, int index)
    : mLock(lock), mBase(NonNull(base)), mIndex(index) {}

// The worker stops before the queue is emptied, and each queued request is reported to the sink as
// not delivered.
Downloader::~Downloader() {
    Stop();
    ScopedLock hold(mLock);
    for (DownloadRequest* request : mQueue) {
        if (mSink != nullptr)
            mSink->OnRequestEnd(this, *request, false);
        delete request;
    }
    mQueue.Clear(true);
}

bool Downloader::Start() { return mSink != nullptr && mWorker.StartWith(_PERIOD, Step, this); }

void Downloader::Stop() { mWorker.Stop(); }

bool Downloader::AddRange(int begin, int end) {
    if (mWorker.IsStopRequested() || begin < 0 || end <= begin)
        return false;
    DownloadRequest* request = new DownloadRequest();
    request->begin = begin;
    request->end = end;
    ScopedLock hold(mLock);
    mQueue.Append(request);
    return true;
}

bool Downloader::AddFile(DownloadRecord* record, const char16_t* name, const char16_t* extra) {
    if (mWorker.IsStopRequested())
        return false;
    DownloadRequest* request = new DownloadRequest();
    request->record = record;
    request->name = NonNull(name);
    request->extra = NonNull(extra);
    ScopedLock hold(mLock);
    mQueue.Append(request);
    return true;
}

bool Downloader::Step(WorkerThread* worker, void* self, int) {
    Downloader* downloader = static_cast<Downloader*>(self);
    while (!worker->IsStopRequested()) {
        if (!downloader->RunOne())
            return true;  // idle, paused or backing off: sleep one period
    }
    return false;
}

// Nothing runs while paused or before the backoff time. An empty queue asks the sink for work
// under the lock, and the queue is checked again after that call.
bool Downloader::RunOne() {
    if (IsPaused() || !Due(TickMilliseconds(), mResumeAt))
        return false;
    DownloadRequest* request = nullptr;
    {
        ScopedLock hold(mLock);
        if (mQueue.Count() == 0 && mSink != nullptr)
            mSink->NeedWork(this);
        if (mQueue.Count() == 0)
            return false;
        request = mQueue[0];
        mQueue.Remove(0);
    }
    // The fetch runs without the lock, so requests can be queued while it is in progress.
    Outcome outcome = Download(*request);
    ScopedLock hold(mLock);
    if (outcome == _DELIVERED) {
        AtomicExchange(&mFailureRun, 0);
        EndRequest(request, true);
    } else if (outcome == _REFUSED) {
        EndRequest(request, false);
    } else {
        // Consecutive failures double the wait from _FIRST_BACKOFF, with the shift held at 5 from
        // the sixth failure on and the result capped at _MAX_BACKOFF; the third failure in a row
        // waits four times _FIRST_BACKOFF. The wait holds back the whole downloader, and the
        // request goes to the back of the queue.
        int run = AtomicRead(&mFailureRun) + 1;
        AtomicExchange(&mFailureRun, run);
        _dword wait = _FIRST_BACKOFF << (run > 6 ? 5 : run - 1);
        mResumeAt = TickMilliseconds() + (wait < _MAX_BACKOFF ? wait : _MAX_BACKOFF);
        request->attempts++;
        if (request->attempts >= _MAX_ATTEMPTS || mWorker.IsStopRequested())
            EndRequest(request, false);
        else
            mQueue.Append(request);
    }
    return true;
}

void Downloader::EndRequest(DownloadRequest* request, bool delivered) {
    if (mSink != nullptr)
        mSink->OnRequestEnd(this, *request, delivered);
    delete request;
}

void Downloader::Deliver(DownloadRequest& request, const _byte* bytes, _dword length) {
    _dword at = request.begin != -1 ? _dword(request.begin) : 0;
    Array<SpanDigest> spans;
    {
        ScopedLock hold(mLock);
        if (mSink == nullptr)
            return;
        mSink->PlanDigests(request.record, at, length, spans);
    }
    // Checksums are most of a delivery's cost: worked out here, with the lock free, the
    // downloaders check side by side instead of one after another.
    Array<SpanDigest> digests;
    // Only spans wholly inside the delivered bytes are hashed: with at 4096 and length 8192, a
    // 4096-byte span at 8192 ends exactly at the end and is kept, while one at 12288 is dropped.
    for (const SpanDigest& span : spans)
        if (span.offset >= at && _qword(span.offset - at) + span.length <= length)
            digests.Append(span);
    constexpr _dword group = 32;
    // Spans are hashed 32 at a time, each start taken relative to at.
    for (_dword first = 0; first < digests.Count(); first += group) {
        const void* starts[group];
        size_t lengths[group];
        Md5Digest worked[group];
        _dword count = digests.Count() - first < group ? digests.Count() - first : group;
        for (_dword i = 0; i < count; i++) {
            starts[i] = bytes + (digests[first + i].offset - at);
            lengths[i] = digests[first + i].length;
        }
        ComputeMd5Batch(starts, lengths, worked, count);
        for (_dword i = 0; i < count; i++)
            digests[first + i].digest = worked[i];
    }
    // The sink is checked again because the lock was free during hashing.
    ScopedLock hold(mLock);
    if (mSink != nullptr)
        mSink->OnData(this, request.record, bytes, length, at, digests);
}

// Strips a trailing "?digits" from mBase and returns the number, so "pack.bin?1024" gives 1024 and
// base "pack.bin". A non-digit returns -1 and leaves the base as it is; a bare "?" or a value
// above 0x7FFFFFFF also gives -1.
int Downloader::TakeBaseOffset() {
    int mark = mBase.FindLastChar(u'?');
    if (mark < 0)
        return -1;
    _qword value = 0;
    int digits = 0;
    for (int i = mark + 1; i < mBase.Length(); i++) {
        char16_t c = mBase[i];
        if (c < u'0' || c > u'9' || value > 0x7FFFFFFF)
            return -1;
        value = value * 10 + _qword(c - u'0');
        digits++;
    }
    mBase = mBase.Substring(0, mark);
    return digits > 0 && value <= 0x7FFFFFFF ? int(value) : -1;
}

// -- web -------------------------------------------------------------------------------------

WebDownloader::WebDownloader(CriticalSection& lock, const char16_t* base, int index)
    : Downloader(lock, base, index), mBaseOffset(TakeBaseOffset()), mConnection(CreateConnection(false)) {
    // TakeBaseOffset has already removed the offset suffix in the initializer list; trailing
    // separators are trimmed so exactly one '/' is added before names.
    mBase.TrimRight(u"\\/?");
    if (mConnection == nullptr)
        PrintBoth(u"[DL] No transfer handle for : %ls", mBase.Text());
}

WebDownloader::~WebDownloader() {
    // The worker may be inside a transfer on the handle.
    Stop();
    DestroyConnection(mConnection);
}

Downloader::Outcome WebDownloader::Download(DownloadRequest& request) {
    WebRequest web;
    web.connection = mConnection;
    web.abortSource = &mWorker;
    web.output = WebRequest::_STREAM;
    web.stream = CollectBody;
    ByteBuffer body;
    BodySink sink{&body, 0, _dword(DownloadRecord::_MAX_LENGTH), false};
    web.streamArgument1 = &sink;
    // Without a base offset, whole files are fetched by name, under the base when there is one; a
    // range request carries no name and is refused rather than retried.
    if (mBaseOffset < 0) {
        if (request.name.IsEmpty()) {
            PrintBoth(u"[DL] Can not download unknown file : %ls", request.name.Text());
            return _REFUSED;
        }
        web.address = request.name;
        if (!mBase.IsEmpty()) {
            web.address = mBase;
            web.address.AppendChar(u'/');
            web.address.Append(request.name);
        }
        if (!Fetch(web) || sink.over) {
            PrintLine(u"[DL] Fetch failed : %ls (%d)", web.address.Text(), web.responseCode);
            return _FAILED;
        }
        Deliver(request, body.data, sink.used);
        return _DELIVERED;
    }
    if (request.begin < 0 || !VOLUX_CHECK(u"Storage/WebDownloader", request.end > request.begin)) {
        PrintBoth(u"[DL] Can not download unknown file : %ls", request.name.Text());
        return _REFUSED;
    }
    // The ceiling becomes the exact range size, and the buffer is allocated up front so the sink
    // never grows it.
    _dword wanted = _dword(request.end - request.begin);
    sink.ceiling = wanted;
    if (!body.Allocate(wanted))
        return _FAILED;
    web.address = mBase;
    // Ranges are shifted by the base offset: with offset 1024, a request [0, 4096) asks for begin
    // 1024 and end 5120.
    web.begin = int64_t(request.begin) + mBaseOffset;
    web.end = int64_t(request.end) + mBaseOffset;
    // A short, failed or oversized answer delivers nothing: the range is asked again whole.
    if (!Fetch(web) || sink.over || sink.used != wanted) {
        PrintLine(u"[DL] Range failed : %ls [%d, %d) (%d)", mBase.Text(), request.begin, request.end,
                  web.responseCode);
        return _FAILED;
    }
    Deliver(request, body.data, wanted);
    return _DELIVERED;
}

// -- copy ------------------------------------------------------------------------------------

CopyDownloader::CopyDownloader(CriticalSection& lock, const char16_t* source, int index)
    : Downloader(lock, source, index), mBaseOffset(TakeBaseOffset()) {
    // A file serves ranges and a directory serves whole files by name; a missing source is only
    // logged, and every request is then refused.
    if (FileSystem::IsFile(mBase))
        mFile.Open(mBase, File::_READ);
    else if (FileSystem::IsDirectory(mBase))
        mFolder = true;
    else
        PrintBoth(u"[DL] Copy source not found : %ls", mBase.Text());
}

CopyDownloader::~CopyDownloader() {
    // The worker may be reading the file.
    Stop();
}

Downloader::Outcome CopyDownloader::Download(DownloadRequest& request) {
    ByteBuffer bytes;
    if (mFile.IsOpen()) {
        // The read starts at begin plus any base offset, and a short read fails the request so it
        // is retried.
        if (request.begin < 0 || request.end <= request.begin) {
            PrintBoth(u"[DL] Can not download unknown file : %ls", request.name.Text());
            return _REFUSED;
        }
        _dword wanted = _dword(request.end - request.begin);
        _dword count = 0;
        if (!bytes.Allocate(wanted) ||
            !mFile.Seek(_qword(request.begin) + _qword(mBaseOffset < 0 ? 0 : mBaseOffset)) ||
            !mFile.Read(bytes.data, wanted, &count) || count != wanted) {
            PrintLine(u"[DL] Copy read failed : %ls [%d, %d)", mBase.Text(), request.begin, request.end);
            return _FAILED;
        }
        Deliver(request, bytes.data, wanted);
        return _DELIVERED;
    }
    // Folder mode takes only named whole-file requests; a file over the record limit fails.
    if (!mFolder || request.name.IsEmpty() || request.begin >= 0) {
        PrintBoth(u"[DL] Can not download unknown file : %ls", request.name.Text());
        return _REFUSED;
    }
    WString path = mBase;
    path.AppendChar(u'\\');
    path.Append(request.name);
    if (!FileSystem::ReadFile(path, bytes) || bytes.size > _dword(DownloadRecord::_MAX_LENGTH)) {
        PrintLine(u"[DL] Copy read failed : %ls", path.Text());
        return _FAILED;
    }
    Deliver(request, bytes.data, bytes.size);
    return _DELIVERED;
}

} // namespace Volux
