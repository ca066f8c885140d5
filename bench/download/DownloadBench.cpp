// The resource downloader with four web downloaders fetches a manifest's worth of resources
// (about 256 MiB in 20,000 resources, laid one after another in the game server's generated
// body) in 64 KiB ranges, checks every checksum and stores them in a hash archive; curl then
// fetches the same body as one stream to a file. Prints both throughputs, their ratio and
// this process's peak resident memory. Needs the game server around the run
// (scripts/bench-download.sh starts it).
//   download_bench --folder <scratch folder> [--count N]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/LocalTime.h"
#include "Common/Log.h"
#include "Common/Md5.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Common/Memory.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

using namespace Volux;

namespace {

// Byte i of the game server's /gen bodies.
_byte PatternByte(_qword i) {
    _qword k = i % 65521;
    return _byte((k * k + 7 * k + 3) & 0xFF);
}

WString Wide(const std::string& text) {
    char16_t* wide = Utf8ToWide(nullptr, 0, text.c_str());
    WString result(wide);
    MemFree(wide);
    return result;
}

long PeakResidentKiB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kib = std::atol(line + 6);
    if (status != nullptr)
        std::fclose(status);
    return kib;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main(int argc, char** argv) {
    std::string folder = "build/bench-download";
    int count = 20000;
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--folder") == 0)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--count") == 0)
            count = std::atoi(argv[++i]);
    }
    const char* host = std::getenv("VOLUX_GAME_SERVER");
    if (host == nullptr || count <= 0) {
        std::fprintf(stderr, "download_bench: run through tools/gameserver/game_server.py --run\n");
        return 2;
    }
    logEnabled = false;
    FileSystem::RemoveDirectoryTree(Wide(folder));
    FileSystem::CreateDirectories(Wide(folder));

    // Sizes from 8 KiB to about 18.8 KiB (mean about 13.4 KB: 20,000 make about 256 MiB),
    // with checksums over the bytes the server will send for each place.
    ResourceManifest manifest;
    manifest.SetEnabled(true);
    _dword seed = 12345;
    _qword offset = 0;
    _byte slice[20000];
    for (int i = 0; i < count; i++) {
        seed = seed * 1103515245u + 12345u;
        int length = 8192 + int((seed >> 8) % 10847);
        for (int k = 0; k < length; k++)
            slice[k] = PatternByte(offset + _qword(k));
        manifest.AddEntry(Format(u"res\\%05d.bin", i), length, int(offset), ComputeMd5(slice, _dword(length)), u"");
        offset += _qword(length);
    }
    std::string body = "http://" + std::string(host) + "/gen/" + std::to_string(offset);

    double engineSeconds;
    _dword failed;
    {
        ResourceManager manager;
        manager.CreateHashArchive(u"store", Wide(folder + "/store.qod"), _dword(count) + 64);
        ResourceDownloader downloader(&manager, &manifest);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 4; i++)
            downloader.AddWebDownloader(Wide(body + "?0"));
        downloader.StartFullDownload();
        IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
        task->AddAll();
        // GetFinishedBytes recounts now; GetProgress alone is refreshed only every 100 ms, which
        // would add up to that much to the measured time.
        while (task->GetFinishedBytes() >= 0 && task->GetProgress() < 1.0f &&
               task->GetFinishedCount() + task->GetFailedCount() < task->GetResourceCount())
            SleepAlertable(2);
        engineSeconds = Seconds(start);
        failed = task->GetFailedCount();
        downloader.DestroyTask(task);
        downloader.RemoveAllDownloaders();
    }
    long peakKiB = PeakResidentKiB();

    std::string target = folder + "/curl.bin";
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        execlp("curl", "curl", "-s", "-o", target.c_str(), body.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    double curlSeconds = Seconds(start);
    FileSystem::RemoveDirectoryTree(Wide(folder));

    double mib = double(offset) / (1024.0 * 1024.0);
    double ratio = curlSeconds / engineSeconds;
    std::printf("resources: %d, %.1f MiB, %u failed\n", count, mib, failed);
    std::printf("resource downloader (4 web downloaders, checked, stored): %.2f s, %.1f MiB/s\n", engineSeconds,
                mib / engineSeconds);
    std::printf("curl (one stream to a file): %.2f s, %.1f MiB/s%s\n", curlSeconds, mib / curlSeconds,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : " (curl failed)");
    std::printf("throughput ratio %.3f (needs >= 0.8)\n", ratio);
    std::printf("peak resident memory %.1f MiB (needs <= 64)\n", double(peakKiB) / 1024.0);
    return failed == 0 && ratio >= 0.8 && peakKiB <= 64 * 1024 ? 0 : 1;
}
