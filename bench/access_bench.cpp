// How fast each reader delivers frames in the three ways an editor asks for them, on the clips of
// bench/support/bench_clips.h, in one run:
// - play/<clip>/<reader>: open, every frame in order, close (the open, and FFMS2's index, counted);
//   peers: the ffmpeg command decoding the file to BGRA (threads 1 and auto) and FFMS2;
// - random/<clip>/<reader>: open, kRandomJumps frames in a seeded random order, close (likewise);
// - backward/<clip>/<reader>: after landing on frame min(frames, 250) - 1 (not timed), kBackSteps
//   steps back one frame each;
// - across/<clip>/halvorn: after landing on the last frame (not timed), up to kAcrossSteps steps back
//   one frame each, across GOP boundaries, on the long-GOP clips (and the camera-like ones, which
//   also get a play row to compare a step with).
// Readers: halvorn (xImportEntry from the host's main thread), ffms2_t1 and ffms2_auto (FFMS2 with
// one decoder thread and with one per core). Each benchmark runs once and reports "rate" in frames
// per second of wall time; halvorn's rows also "pictures", what its decoders gave out per frame
// asked for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/support/bench_clips.h"
#include "bench/support/frame_readers.h"
#include "platform/test_seams.h"

namespace {

using bench::BenchClip;

constexpr int kRandomJumps = 20;
constexpr int kBackSteps = 12;
constexpr int kAcrossSteps = 100;
constexpr unsigned kRandomSeed = 15;

std::vector<int> playOrder(const BenchClip& clip)
{
    std::vector<int> order(static_cast<std::size_t>(clip.frames));
    for (int i = 0; i < clip.frames; ++i) order[static_cast<std::size_t>(i)] = i;
    return order;
}

std::vector<int> randomOrder(const BenchClip& clip)
{
    std::mt19937 random(kRandomSeed);
    std::uniform_int_distribution<int> pick(0, clip.frames - 1);
    std::vector<int> order(kRandomJumps);
    for (int& n : order) n = pick(random);
    return order;
}

int backwardStart(const BenchClip& clip) { return std::min(clip.frames, 250) - 1; }

std::vector<int> backwardOrder(const BenchClip& clip)
{
    std::vector<int> order(kBackSteps);
    for (int i = 0; i < kBackSteps; ++i) order[static_cast<std::size_t>(i)] = backwardStart(clip) - 1 - i;
    return order;
}

int acrossStart(const BenchClip& clip) { return clip.frames - 1; }

std::vector<int> acrossOrder(const BenchClip& clip)
{
    std::vector<int> order;
    for (int n = acrossStart(clip) - 1; n >= 0 && n >= acrossStart(clip) - kAcrossSteps; --n) order.push_back(n);
    return order;
}

enum class Access { play, random, backward, across };

bool startsElsewhere(Access access) { return access == Access::backward || access == Access::across; }
int startFrame(const BenchClip& clip, Access access)
{
    return access == Access::across ? acrossStart(clip) : backwardStart(clip);
}

std::vector<int> orderFor(const BenchClip& clip, Access access)
{
    switch (access) {
    case Access::play: return playOrder(clip);
    case Access::random: return randomOrder(clip);
    case Access::backward: return backwardOrder(clip);
    case Access::across: return acrossOrder(clip);
    }
    return {};
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

template <typename Reader>
void readFrames(benchmark::State& state, const BenchClip& clip, Access access, Reader reader)
{
    const std::string path = bench::benchClipPath(clip);
    const std::vector<int> order = orderFor(clip, access);
    for (auto _ : state) {
        // Untimed: the platform learns the file anew, as at a first open (it keeps what it learned
        // about the last files it opened).
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        auto start = Clock::now();
        if (!reader.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        if (startsElsewhere(access)) {
            if (!reader.frame(startFrame(clip, access))) {
                state.SkipWithError("frame refused");
                return;
            }
            start = Clock::now();  // the steps only
        }
        const long picturesBefore = platform_test::decodedPictureCount();
        for (const int n : order)
            if (!reader.frame(n)) {
                state.SkipWithError("frame refused");
                return;
            }
        if (!startsElsewhere(access)) reader.close();
        const double seconds = since(start);
        reader.close();
        state.SetIterationTime(seconds);
        state.counters["rate"] = double(order.size()) / seconds;
        if constexpr (std::is_same_v<Reader, bench::HalvornReader>)
            state.counters["pictures"] = double(platform_test::decodedPictureCount() - picturesBefore) / order.size();
    }
}

void ffmpegPlay(benchmark::State& state, const BenchClip& clip, const char* threads)
{
    const std::string command = std::string("ffmpeg -nostdin -v error -threads ") + threads + " -i '" +
                                bench::benchClipPath(clip) + "' -f rawvideo -pix_fmt bgra -y /dev/null";
    for (auto _ : state) {
        const double seconds = bench::timedCommand(command);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["rate"] = clip.frames / seconds;
    }
}

// Once each, timed by the benchmark itself.
void once(benchmark::internal::Benchmark* b) { b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond); }

void registerClip(const BenchClip& clip)
{
    const std::string key = clip.key;
    const std::pair<Access, const char*> accesses[] = {
        {Access::play, "play"}, {Access::random, "random"}, {Access::backward, "backward"}};
    for (const auto& [access, name] : accesses) {
        const std::string prefix = std::string(name) + "/" + key + "/";
        const Access a = access;
        once(benchmark::RegisterBenchmark((prefix + "halvorn").c_str(), [&clip, a](benchmark::State& s) {
            readFrames(s, clip, a, bench::HalvornReader{});
        }));
        once(benchmark::RegisterBenchmark((prefix + "ffms2_t1").c_str(), [&clip, a](benchmark::State& s) {
            readFrames(s, clip, a, bench::Ffms2Reader{1});
        }));
        once(benchmark::RegisterBenchmark((prefix + "ffms2_auto").c_str(), [&clip, a](benchmark::State& s) {
            readFrames(s, clip, a, bench::Ffms2Reader{0});
        }));
        if (access == Access::play) {
            once(benchmark::RegisterBenchmark((prefix + "ffmpeg_t1").c_str(),
                                         [&clip](benchmark::State& s) { ffmpegPlay(s, clip, "1"); }));
            once(benchmark::RegisterBenchmark((prefix + "ffmpeg_auto").c_str(),
                                         [&clip](benchmark::State& s) { ffmpegPlay(s, clip, "0"); }));
        }
    }
}

void registerAcross(const BenchClip& clip, bool withPlay)
{
    const std::string key = clip.key;
    for (const auto& [access, name] : {std::pair{Access::across, "across"}, std::pair{Access::play, "play"}}) {
        if (access == Access::play && !withPlay) continue;
        const Access a = access;
        once(benchmark::RegisterBenchmark((std::string(name) + "/" + key + "/halvorn").c_str(), [&clip, a](benchmark::State& s) {
            readFrames(s, clip, a, bench::HalvornReader{});
        }));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    for (const BenchClip& clip : bench::benchClips()) registerClip(clip);
    for (const BenchClip& clip : bench::benchClips())
        if (!clip.intra) registerAcross(clip, false);
    for (const char* key : {"camera_h264_1080p", "camera_mpeg4_1080p", "camera_h264_2160p"})
        registerAcross(bench::benchClip(key), true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::fprintf(stderr, "random jumps: %d frames, seed %u; backward: %d steps; across: %d steps\n", kRandomJumps,
                 kRandomSeed, kBackSteps, kAcrossSteps);
    if (halvorn_test::PluginSession::startup() != halvorn::resStarted) return 1;
    benchmark::RunSpecifiedBenchmarks();
    halvorn_test::PluginSession::shutdown();
    benchmark::Shutdown();
    return 0;
}
