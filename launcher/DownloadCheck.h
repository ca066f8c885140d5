// The launcher's one pending download (a new build of the program, the plug-in installer or
// the server information) and the check a message loop's idle handler runs on it.
//
// The transfer runs on a worker thread of its own; the UI thread only reads its progress, so
// a slow server never holds a window. The check abandons a download whose progress sits at 0
// or 0.5 for more than five seconds, and on completion either writes the data to a target
// file (a compressed block is decoded first) or hands it to a consumer in memory.
#pragma once

#include "Common/Base.h"
#include "Common/ByteBuffer.h"
#include "Common/WString.h"

namespace Volux {

// Milliseconds without other progress after which a download at 0 or 0.5 is abandoned.
constexpr _dword _DOWNLOAD_STALL_MS = 5000;

// The stall rule alone, over plain values: `now` is any millisecond clock that wraps.
struct StallWatch {
    bool timing = false;
    _dword start = 0;
};
enum ProgressVerdict { _PROGRESS_WAITING, _PROGRESS_STALLED, _PROGRESS_COMPLETE };
ProgressVerdict WatchProgress(StallWatch& watch, float progress, _dword now);

// Where a download's bytes come from. The default is a background web transfer; tests give a
// source of their own.
class IDownloadSource {
public:
    virtual ~IDownloadSource() = default;
    // The fraction received, exactly 1.0 once the data is complete.
    virtual float Progress() const = 0;
    // The transfer has ended without complete data (refused, broken, over its size ceiling).
    virtual bool Failed() const = 0;
    // Stops the transfer and waits until it has let go of the data; Data is the caller's after.
    virtual void End() = 0;
    virtual ByteBuffer& Data() = 0;
};

// A background web transfer into memory with the cookie text sent along; bytes beyond
// maxBytes make it fail rather than grow the buffer. Null when no worker could be started.
IDownloadSource* StartWebDownload(const WString& address, const WString& cookie, _dword maxBytes);

// Receives the complete data of a download that has no target file.
using DownloadConsumer = void (*)(ByteBuffer& data, void* argument);

class SetupDownload {
public:
    enum Result {
        _CHECK_IDLE,        // no download
        _CHECK_WAITING,     // still running
        _CHECK_ABANDONED,   // stalled or failed; the download is gone
        _CHECK_SAVED,       // written to the target file
        _CHECK_SAVE_FAILED, // complete but not written (undecodable block, unwritable file)
        _CHECK_HANDED_OVER, // given to the consumer
    };

    SetupDownload() = default;
    ~SetupDownload() { Abandon(); }
    SetupDownload(const SetupDownload&) = delete;
    SetupDownload& operator=(const SetupDownload&) = delete;

    // Takes over the source, abandoning any download under way (one at a time). With a
    // target path the data is saved there; otherwise it goes to the consumer. False (and the
    // source is not kept) for a null source.
    bool Begin(IDownloadSource* source, const WString& targetPath, DownloadConsumer consumer, void* argument);
    // One check; `now` is the millisecond clock (GetTickCount on Windows).
    Result Check(_dword now);
    // Stops a running download and forgets it and its target.
    void Abandon();

    bool IsRunning() const { return mSource != nullptr; }
    // 0 with no download.
    float Progress() const;
    const WString& TargetPath() const { return mTargetPath; }

private:
    Result Complete();

    IDownloadSource* mSource = nullptr;
    WString mTargetPath;
    DownloadConsumer mConsumer = nullptr;
    void* mConsumerArgument = nullptr;
    StallWatch mWatch;
};

// Writes the data to the path, decoding a compressed block first; logs
// "[MC] Save file to %ls, %d" with the path and the success.
bool SaveDownloadedFile(const WString& path, ByteBuffer& data);

} // namespace Volux
