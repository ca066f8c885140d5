#include "launcher/DownloadCheck.h"

#include <cstring>
#include <new>

#include "Common/Compression.h"
#include "Common/Log.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Storage/WebTransfer.h"

namespace Volux {

ProgressVerdict WatchProgress(StallWatch& watch, float progress, _dword now) {
    if (progress == 1.0f) {
        watch.timing = false;
        return _PROGRESS_COMPLETE;
    }
    // 0 is "nothing yet" and 0.5 what a transfer without a known length may sit at: both
    // are the values a dead connection leaves behind, so only they are timed.
    if (progress == 0.0f || progress == 0.5f) {
        if (!watch.timing) {
            watch.timing = true;
            watch.start = now;
        } else if (now - watch.start > _DOWNLOAD_STALL_MS) {
            watch.timing = false;
            return _PROGRESS_STALLED;
        }
        return _PROGRESS_WAITING;
    }
    watch.timing = false;
    return _PROGRESS_WAITING;
}

namespace {

class WebDownload : public IDownloadSource {
public:
    ~WebDownload() override { End(); }

    bool Start(const WString& address, const WString& cookie, _dword maxBytes) {
        mMaxBytes = maxBytes;
        WebRequest request;
        request.address = address;
        request.cookie = cookie;
        request.output = WebRequest::_STREAM;
        request.stream = &Receive;
        request.streamArgument1 = this;
        request.progress = &mProgress;
        mFetch = FetchInBackground(request);
        return mFetch != nullptr;
    }

    float Progress() const override {
        const float reported = AtomicReadFloat(&mProgress);
        const int received = AtomicRead(&mReceived);
        if (reported != 0.0f || received <= 0)
            return reported;
        // A body of unknown length gets no fraction from the transfer: it would sit at 0 and
        // be taken for a dead connection while it flows. A share that grows with the bytes and
        // stays below one half keeps it apart; a body that stops is dropped by the transfer's
        // own low-speed rule.
        return 0.5f * float(received) / (float(received) + float(_FIRST_SIZE * 16));
    }

    bool Failed() const override {
        if (AtomicRead(&mOverLimit) != 0)
            return true;
        return mFetch != nullptr ? BackgroundFetchState(mFetch) == _FETCH_FAILED : !mEnded;
    }

    void End() override {
        if (mFetch == nullptr)
            return;
        // The transfer writes its progress 1.0 a moment before its state: a complete one is
        // waited for, so that its success is not read as a failure.
        while (AtomicReadFloat(&mProgress) == 1.0f && BackgroundFetchState(mFetch) == _FETCH_RUNNING)
            SleepAlertable(1);
        // Succeeded or not, the state is known once the worker has let go.
        const bool failed = BackgroundFetchState(mFetch) != _FETCH_SUCCEEDED;
        EndBackgroundFetch(mFetch);
        mFetch = nullptr;
        mEnded = !failed;
        mData.Resize(mUsed);
    }

    ByteBuffer& Data() override { return mData; }

private:
    // Runs on the transfer's worker; the buffer is not touched elsewhere until End.
    static void Receive(const _byte* bytes, _dword length, _qword, void* argument1, void*) {
        WebDownload* self = static_cast<WebDownload*>(argument1);
        if (AtomicRead(&self->mOverLimit) != 0)
            return;
        if (length > self->mMaxBytes - self->mUsed) {
            PrintLine(u"[MC] Download larger than %u bytes, dropped", self->mMaxBytes);
            AtomicExchange(&self->mOverLimit, 1);
            self->mData.Reset();
            self->mUsed = 0;
            return;
        }
        // The buffer grows by doubling: growing it by each piece would copy a large body over
        // and over, so slowly that the progress would seem to stall.
        const _dword needed = self->mUsed + length;
        if (needed > self->mData.size) {
            _dword grown = self->mData.size > _FIRST_SIZE ? self->mData.size : _FIRST_SIZE;
            while (grown < needed)
                grown = grown > self->mMaxBytes / 2 ? self->mMaxBytes : grown * 2;
            if (grown > self->mMaxBytes)
                grown = self->mMaxBytes;
            if (!self->mData.Resize(grown)) {
                AtomicExchange(&self->mOverLimit, 1);
                return;
            }
        }
        memcpy(self->mData.data + self->mUsed, bytes, length);
        self->mUsed = needed;
        AtomicExchange(&self->mReceived, int(needed));
    }

    static constexpr _dword _FIRST_SIZE = 65536;

    WebBackgroundFetch* mFetch = nullptr;
    ByteBuffer mData;  // mUsed bytes of it received until End trims it
    _dword mUsed = 0;
    volatile int mReceived = 0;  // mUsed, for the UI thread
    volatile float mProgress = 0.0f;
    volatile int mOverLimit = 0;
    _dword mMaxBytes = 0;
    bool mEnded = false;  // ended with the transfer complete
};

} // namespace

IDownloadSource* StartWebDownload(const WString& address, const WString& cookie, _dword maxBytes) {
    WebDownload* download = new (std::nothrow) WebDownload;
    if (download == nullptr || !download->Start(address, cookie, maxBytes)) {
        PrintLine(u"[MC] Download of %ls not started", address.Text());
        delete download;
        return nullptr;
    }
    return download;
}

bool SaveDownloadedFile(const WString& path, ByteBuffer& data) {
    bool good = !IsCompressedBlock(data.data, data.size) || UnpackBuffer(data);
    if (good)
        good = FileSystem::ReplaceFile(path.Text(), data.data, data.size);
    PrintLine(u"[MC] Save file to %ls, %d", path.Text(), good ? 1 : 0);
    return good;
}

bool SetupDownload::Begin(IDownloadSource* source, const WString& targetPath, DownloadConsumer consumer,
                          void* argument) {
    Abandon();
    if (source == nullptr)
        return false;
    mSource = source;
    mTargetPath = targetPath;
    mConsumer = consumer;
    mConsumerArgument = argument;
    mWatch = StallWatch();
    return true;
}

void SetupDownload::Abandon() {
    if (mSource != nullptr) {
        mSource->End();
        delete mSource;
        mSource = nullptr;
    }
    mTargetPath = WString();
    mConsumer = nullptr;
    mConsumerArgument = nullptr;
}

float SetupDownload::Progress() const { return mSource != nullptr ? mSource->Progress() : 0.0f; }

SetupDownload::Result SetupDownload::Check(_dword now) {
    if (mSource == nullptr)
        return _CHECK_IDLE;
    if (mSource->Failed()) {
        PrintLine(u"[MC] Download failed, abandoned");
        Abandon();
        return _CHECK_ABANDONED;
    }
    switch (WatchProgress(mWatch, mSource->Progress(), now)) {
    case _PROGRESS_WAITING:
        return _CHECK_WAITING;
    case _PROGRESS_STALLED:
        PrintLine(u"[MC] Download made no progress for %u ms, abandoned", _DOWNLOAD_STALL_MS);
        Abandon();
        return _CHECK_ABANDONED;
    case _PROGRESS_COMPLETE:
        break;
    }
    return Complete();
}

SetupDownload::Result SetupDownload::Complete() {
    mSource->End();
    // The ceiling may have been passed between the first look and the end of the transfer.
    if (mSource->Failed()) {
        PrintLine(u"[MC] Download failed, abandoned");
        Abandon();
        return _CHECK_ABANDONED;
    }
    Result result;
    if (!mTargetPath.IsEmpty()) {
        result = SaveDownloadedFile(mTargetPath, mSource->Data()) ? _CHECK_SAVED : _CHECK_SAVE_FAILED;
    } else if (mConsumer != nullptr) {
        mConsumer(mSource->Data(), mConsumerArgument);
        result = _CHECK_HANDED_OVER;
    } else {
        result = _CHECK_HANDED_OVER;
    }
    Abandon();
    return result;
}

} // namespace Volux
