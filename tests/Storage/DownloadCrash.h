// The download and the check of the killed-download tests (DownloadCrashTest_posix.cpp kills
// a forked child, DownloadCrashTest_win32.cpp terminates a child process of the test program):
// a child downloads a manifest's resources from the slowed game server into a hash archive
// and is killed at a random moment, many times over one archive; after every kill each stored
// resource must be intact, and the run after the last kill finishes the download without
// fetching any stored resource again.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Common/LocalTime.h"
#include "Common/StringFormatter.h"
#include "Storage/ResourceDownloader.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/GameServer.h"

namespace VoluxTest {
namespace DownloadCrash {

using namespace Volux;

constexpr int _RESOURCES = 1500;

struct Layout {
    ResourceManifest manifest;
    std::vector<std::pair<int, int>> places;  // offset, length
    int size = 0;

    Layout() {
        manifest.SetEnabled(true);
        unsigned state = 99;
        for (int i = 0; i < _RESOURCES; i++) {
            state = state * 1103515245u + 12345u;
            int length = 4000 + int((state >> 8) % 20000);
            std::string bytes = Pattern(size, length);
            manifest.AddEntry(Format(u"res\\%04d.bin", i), length, size, ComputeMd5(bytes.data(), bytes.size()), u"");
            places.emplace_back(size, length);
            size += length;
        }
    }
};

// Downloads into the store until done; the child is killed long before.
// started, when given, is called just before the downloaders are added.
inline int Download(Layout& layout, const WString& store, const WString& base, bool reportStart, int* finishedAtStart,
                    const std::function<void()>& started = nullptr) {
    ResourceManager manager;
    if (manager.OpenHashArchive(u"store", store, true, _RESOURCES + 16, 0, 0) == nullptr)
        return 1;
    ResourceDownloader downloader(&manager, &layout.manifest);
    downloader.StartFullDownload();
    IDownloadTask* task = downloader.CreateTask(DownloadTask::_HIGH, 0);
    task->AddAll();
    if (reportStart)
        *finishedAtStart = int(task->GetResourceCount()) - int([&] {
            Array<WString> names;
            task->GetUnfinishedNames(names);
            return names.Count();
        }());
    if (started)
        started();
    downloader.AddWebDownloader(base);
    downloader.AddWebDownloader(base);
    _dword start = TickMilliseconds();
    while (task->GetProgress() < 1.0f && TickMilliseconds() - start < 60000)
        SleepAlertable(10);
    int result = task->GetProgress() == 1.0f ? 0 : 2;
    downloader.DestroyTask(task);
    return result;
}

// Every stored resource intact; returns how many are stored.
inline int CheckStore(const Layout& layout, const WString& store, int round) {
    ResourceManager manager;
    if (manager.OpenHashArchive(u"store", store, false, 0, 0, 0) == nullptr) {
        ADD_FAILURE() << "store does not open after round " << round;
        return -1;
    }
    int stored = 0;
    for (int i = 0; i < _RESOURCES; i++) {
        WString name = Format(u"res\\%04d.bin", i);
        if (!manager.HasResource(name))
            continue;
        ByteBuffer bytes;
        std::string expected = Pattern(layout.places[i].first, layout.places[i].second);
        EXPECT_TRUE(manager.LoadResource(name, bytes, false) && Bytes(bytes) == expected)
            << "resource " << i << " damaged after round " << round;
        stored++;
    }
    return stored;
}

// The empty store the rounds download into.
inline bool CreateStore(const WString& store) {
    ResourceManager manager;
    return manager.CreateHashArchive(u"store", store, _RESOURCES + 16) != nullptr;
}

// The chunk-file address the children download from, slowed to bytesPerSecond a request.
inline WString SlowBase(const Layout& layout, int bytesPerSecond = 20000000) {
    WString base = ServerUrl("/slow=" + std::to_string(bytesPerSecond) + "/gen/" + std::to_string(layout.size));
    base.Append(u"?0");
    return base;
}

} // namespace DownloadCrash
} // namespace VoluxTest
