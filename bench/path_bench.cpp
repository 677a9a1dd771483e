// The path lookup of a rendered field (the entry of each of the four paths) on an effect of
// 200 frames against one of 20,000, in lockstep: its cost must not grow with the effect's
// length. The paths are built from tracks as an analysis leaves them.
#include "bench_world.h"
#include "track_paths.h"

#include <kvhost/kvlstlib.h>

#include <benchmark/benchmark.h>

#include <array>

namespace {

struct Paths {
    std::array<ListHead, kAreaCount> paths;
    uint32_t entries;

    explicit Paths(uint32_t n) : entries(n)
    {
        ListHead track;
        lstInit(&track);
        for (uint32_t i = 0; i < n; ++i)
            appendTrackEntry(&track, TrackEntry{double(i % 300), double(i % 200), 40, 40});
        for (ListHead &path : paths) {
            lstInit(&path);
            buildTrackPath(&track, &path, 2, nullptr);
        }
        clearTrackList(&track);
    }
    ~Paths()
    {
        for (ListHead &path : paths)
            clearPathList(&path);
    }

    // The entries of `fields` successive fields from field `first`, wrapped over the effect.
    int64_t lookUp(uint32_t first, uint32_t fields) const
    {
        int64_t sum = 0;
        for (uint32_t f = first; f < first + fields; ++f) {
            const uint32_t position = (f / 2) % entries + 1;
            for (const ListHead &path : paths)
                sum += pathEntryAt(&path, position)->x;
        }
        return sum;
    }
};

void pathLookup(benchmark::State &state)
{
    constexpr uint32_t kBatch = 2000;
    const Paths shortPaths(200);
    const Paths longPaths(20000);
    bench::Clock shortTime, longTime;
    uint32_t field = 0;
    for (auto _ : state) {
        const bench::Clock start = bench::Clock::now();
        benchmark::DoNotOptimize(shortPaths.lookUp(field, kBatch));
        const bench::Clock middle = bench::Clock::now();
        benchmark::DoNotOptimize(longPaths.lookUp(field, kBatch));
        const bench::Clock end = bench::Clock::now();
        shortTime += middle - start;
        longTime += end - middle;
        field += kBatch;
    }
    bench::countSides(state, longTime, shortTime, double(state.iterations()) * kBatch,
                      "long_ns", "short_ns", 1e9);
}

BENCHMARK(pathLookup)
    ->Name("PathLookup/20000_over_200")
    ->UseRealTime()
    ->MinTime(1.0)
    ->ComputeStatistics("min", bench::smallest)
    ->ComputeStatistics("max", bench::largest);

} // namespace
