// Resident memory of a process holding 1, 10 and 50 open files of the 1080p H.264 GOP 25 clip,
// each of which has delivered a few frames (five in order, then two jumps), the files read one
// after another (round robin), for the plug-in (with its frame cache at its default budget, and
// off) and for FFMS2 with auto threads; the plug-in's 50 files also read 5 times each in a seeded
// random order ("halvorn_random"); and what the process still holds after closing them all.
//
// Each measure runs in a child process of its own (this program with --child READER COUNT), so
// that no other benchmark's allocations are counted. By hand, --child READER COUNT READS also reads
// READS frames of every file in a seeded random order before measuring (the frame cache filling up
// to its budget: HALVORN_FRAME_CACHE_MB), and READS CLIP reads another clip of
// bench/support/bench_clips.h. Counters, in MB: "peak" (the process's highest resident set,
// VmHWM, minus the resident set before the first open), "per_file" (right after the last request, minus the
// resident set before the first open, divided by the count), "per_file_at_rest" (the same once the
// files have been left alone for kRest, longer than a video source waits before it frees its
// decoders), "after_close" (left over kRest after closing, against the same start) and
// "after_trim" (the same after malloc_trim(0), which hands the allocator's free memory back: what
// remains is still in use).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_clips.h"
#include "bench/support/frame_readers.h"

namespace {

constexpr const char* kClip = "h264_gop25";
constexpr int kFramesTouched[] = {0, 1, 2, 3, 4, 150, 77};
constexpr double kMb = 1024.0 * 1024.0;
constexpr auto kRest = std::chrono::milliseconds(2500);

// The highest resident set of this process so far (VmHWM), in bytes; -1 when unknown.
std::int64_t peakResidentBytes()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atoll(line + 6);
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

template <typename Reader>
int holdFiles(const std::string& key, int count, int randomReads, Reader make)
{
    const bench::BenchClip& clip = bench::benchClip(key);
    const std::string path = bench::benchClipPath(clip);
    const std::int64_t before = bench::residentBytes();
    std::vector<decltype(make())> readers;
    for (int i = 0; i < count; ++i) {
        readers.push_back(make());
        if (!readers.back()->open(path)) return 1;
        for (const int n : kFramesTouched)
            if (!readers.back()->frame(n % clip.frames)) return 1;
    }
    // Then frames of every file in a seeded random order, the files taken in turn.
    std::mt19937 random(15);
    for (int k = 0; k < randomReads * count; ++k)
        if (!readers[static_cast<std::size_t>(k % count)]->frame(static_cast<int>(random() % clip.frames))) return 1;
    const std::int64_t open = bench::residentBytes();
    const std::int64_t peak = peakResidentBytes();
    std::this_thread::sleep_for(kRest);
    const std::int64_t rested = bench::residentBytes();
    readers.clear();
    std::this_thread::sleep_for(kRest);  // the platform trims its allocator 2 s after the last close
    const std::int64_t closed = bench::residentBytes();
    malloc_trim(0);
    const std::int64_t trimmed = bench::residentBytes();
    std::printf("%lld %lld %lld %lld %lld %lld\n", static_cast<long long>(before), static_cast<long long>(open),
                static_cast<long long>(rested), static_cast<long long>(closed), static_cast<long long>(trimmed),
                static_cast<long long>(peak));
    return 0;
}

int child(const std::string& reader, int count, int randomReads, const std::string& key)
{
    if (reader == "halvorn") {
        if (halvorn_test::PluginSession::startup() != halvorn::resStarted) return 1;
        const int result = holdFiles(key, count, randomReads, [] { return std::make_unique<bench::HalvornReader>(); });
        halvorn_test::PluginSession::shutdown();
        return result;
    }
    return holdFiles(key, count, randomReads, [] { return std::make_unique<bench::Ffms2Reader>(0); });
}

void residentMemory(benchmark::State& state, const std::string& self, const char* reader)
{
    const int count = static_cast<int>(state.range(0));
    bench::benchClipPath(bench::benchClip(kClip));  // made before the measure
    for (auto _ : state) {
        // halvorn_no_cache: the plug-in with its frame cache off, which shows what a file holds
        // outside the cache's budget; halvorn_random: 5 more reads of every file, in random order.
        const bool noCache = std::string(reader) == "halvorn_no_cache";
        const bool random = std::string(reader) == "halvorn_random";
        const std::string command = std::string(noCache ? "HALVORN_FRAME_CACHE_MB=0 " : "") + "'" + self +
                                    "' --child " + (noCache || random ? "halvorn" : reader) + " " +
                                    std::to_string(count) + (random ? " 5" : "");
        FILE* pipe = popen(command.c_str(), "r");
        long long before = 0, open = 0, rested = 0, closed = 0, trimmed = 0, peak = 0;
        const bool read = pipe != nullptr && std::fscanf(pipe, "%lld %lld %lld %lld %lld %lld", &before, &open, &rested,
                                                         &closed, &trimmed, &peak) == 6;
        if (pipe == nullptr || pclose(pipe) != 0 || !read) {
            state.SkipWithError("child failed");
            return;
        }
        state.counters["peak"] = double(peak - before) / kMb;
        state.counters["per_file"] = double(open - before) / count / kMb;
        state.counters["per_file_at_rest"] = double(rested - before) / count / kMb;
        state.counters["after_close"] = double(closed - before) / kMb;
        state.counters["after_trim"] = double(trimmed - before) / kMb;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--child")
        return child(argv[2], std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 0, argc == 6 ? argv[5] : kClip);
    const std::string self = argv[0];
    for (const char* reader : {"halvorn", "halvorn_no_cache", "ffms2_auto"})
        benchmark::RegisterBenchmark((std::string("resident/") + reader).c_str(),
                                     [self, reader](benchmark::State& s) { residentMemory(s, self, reader); })
            ->Arg(1)
            ->Arg(10)
            ->Arg(50)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("resident/halvorn_random",
                                 [self](benchmark::State& s) { residentMemory(s, self, "halvorn_random"); })
        ->Arg(50)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
