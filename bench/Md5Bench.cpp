// Checksums of a download's resources: 1 MiB of resources of 8 to 19 KiB each (what one range
// request of the resource downloader brings), hashed side by side in lanes against one after
// another with the same MD5.
#include <benchmark/benchmark.h>

#include <vector>

#include "Common/Md5.h"

using namespace Volux;

namespace {

struct Resources {
    std::vector<_byte> bytes;
    std::vector<const void*> starts;
    std::vector<size_t> lengths;

    Resources() : bytes(size_t(1) << 20) {
        unsigned state = 12345;
        for (_byte& b : bytes)
            b = _byte((state = state * 1103515245u + 12345u) >> 16);
        for (size_t at = 0;;) {
            size_t length = 8192 + (state = state * 1103515245u + 12345u) % 10847;
            if (at + length > bytes.size())
                break;
            starts.push_back(bytes.data() + at);
            lengths.push_back(length);
            at += length;
        }
    }
    size_t Total() const {
        size_t total = 0;
        for (size_t length : lengths)
            total += length;
        return total;
    }
};

void Md5Resources_Engine(benchmark::State& state) {
    Resources resources;
    std::vector<Md5Digest> digests(resources.lengths.size());
    for (auto _ : state) {
        ComputeMd5Batch(resources.starts.data(), resources.lengths.data(), digests.data(), digests.size());
        benchmark::DoNotOptimize(digests.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(resources.Total()));
}
BENCHMARK(Md5Resources_Engine);

void Md5Resources_Reference(benchmark::State& state) {
    Resources resources;
    std::vector<Md5Digest> digests(resources.lengths.size());
    for (auto _ : state) {
        for (size_t i = 0; i < digests.size(); i++)
            digests[i] = ComputeMd5(resources.starts[i], resources.lengths[i]);
        benchmark::DoNotOptimize(digests.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(resources.Total()));
}
BENCHMARK(Md5Resources_Reference);

} // namespace
