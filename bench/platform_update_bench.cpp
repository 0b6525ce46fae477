// Sequential Updates of 1080p MJPEG and uncompressed files into a 24-bit surface, against the
// ffmpeg command decoding the same file to BGR24 in the same run, and the cost of a random seek.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/platform/graph_fixture.h"

namespace {

using platform_testing::VideoGraph;

// The same size for each codec, so the benchmarks differ in codec and frame count alone.
std::string clip1080(avigen::Video video, int frames)
{
    avigen::ClipOptions options;
    options.video = video;
    options.width = 1920;
    options.height = 1080;
    options.frames = frames;
    return avigen::clipPath(options);
}

// Each iteration builds a fresh graph, opens the file and calls Update until it stops answering
// S_OK, so the figure includes opening and teardown, just as the peer's includes starting a
// process.
void updates(benchmark::State& state, avigen::Video video, int frames)
{
    const std::string path = clip1080(video, frames);
    std::int64_t delivered = 0;
    for (auto _ : state) {
        VideoGraph v;
        if (v.open(path) != S_OK) state.SkipWithError("open failed");
        while (v.sample->Update(0, nullptr, nullptr, 0) == S_OK) ++delivered;
    }
    // Counts updates that answered S_OK, not the frames asked for.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate);
}

void ffmpegCommand(benchmark::State& state, avigen::Video video, int frames)
{
    const std::string path = clip1080(video, frames);
    // The peer writes to /dev/null, as its own fastest path; the clip paths hold no quotes.
    const std::string command = "ffmpeg -v error -nostdin -i '" + path + "' -f rawvideo -pix_fmt bgr24 -y /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    // Frames are not observed here: exit status 0 stands for a whole clip, so 3 iterations of 200
    // frames count as 600.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

// The graph is opened once, outside the loop, so an iteration times one seek and the Update that
// follows it.
void randomSeek(benchmark::State& state, avigen::Video video, int frames)
{
    const std::string path = clip1080(video, frames);
    VideoGraph v;
    if (v.open(path) != S_OK) state.SkipWithError("open failed");
    const REFERENCE_TIME t = v.avgTimePerFrame();
    // A fixed seed gives the same sequence of positions in each run, which keeps results
    // comparable.
    std::mt19937 random(1);
    for (auto _ : state) {
        // The remainder keeps the index within the clip: 0 to 199 for 200 frames.
        v.seekFrame(static_cast<int>(random() % frames), t);
        v.sample->Update(0, nullptr, nullptr, 0);
    }
}

// Wall time is needed for the comparison, because ffmpeg works in a child process whose CPU time
// this process's own clock does not include.
BENCHMARK_CAPTURE(updates, mjpeg_1080p, avigen::Video::Mjpeg, 200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegCommand, mjpeg_1080p, avigen::Video::Mjpeg, 200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(updates, raw_1080p, avigen::Video::RawBgr24, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegCommand, raw_1080p, avigen::Video::RawBgr24, 100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(randomSeek, mjpeg_1080p, avigen::Video::Mjpeg, 200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(randomSeek, h264_1080p, avigen::Video::H264, 200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
