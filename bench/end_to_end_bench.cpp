// End to end, as a host sees it, each against the ffmpeg command in the same run:
// - frames per second through xImportEntry from the host's main thread, for 1080p MJPEG, DV
//   (720x480) and 1080p uncompressed, in sequential and in random order; the ffmpeg command
//   decoding the same file to BGRA (sequential: the whole file in one run; random: one command
//   per frame, seeking with -ss, the way a script would fetch one frame);
// - importing a 10-minute 48 kHz stereo PCM file, a 60-minute 44.1 kHz stereo MP3 file and a
//   60-minute 48 kHz stereo AAC file in 4096-frame requests, the open included, against the ffmpeg
//   command's decode of it to float; beside the rate, "cpu_s": the CPU time (user + system) of a
//   whole import, every thread of the process, and of one ffmpeg command;
// - opening the MP3 and the AAC file (selOpenFile and selGetInfo: its length) against the same
//   decode, with its CPU time as "cpu_s" too;
// - one command (selGetInfo) marshalled from the main thread to the worker against the same
//   command run inline on another host thread;
// - the play table: every codec at 1080p and 2160p played against FFmpeg's decode alone and the
//   ffmpeg command to BGRA, and the request time against a memcpy (bench/support/play_rows.h).
// Every benchmark but the play table's reports "rate" over wall-clock time (the work runs on the
// plug-in's worker thread): frames/s, calls/s, or for audio seconds of audio per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/play_rows.h"
#include "hostapp/runtime/runtime.h"
#include "importer/entry/entry.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "tests/support/avigen.h"

namespace {

using namespace halvorn;

enum class Order { sequential, random };

struct Clip {
    avigen::Video video;
    int width, height, frames;
};
constexpr Clip kMjpeg{avigen::Video::Mjpeg, 1920, 1080, 120};
constexpr Clip kDv{avigen::Video::DvNtsc, 720, 480, 150};
constexpr Clip kRaw{avigen::Video::RawBgr24, 1920, 1080, 60};
struct AudioClip {
    avigen::Audio audio;
    int sampleRate;
    double seconds;
};
constexpr AudioClip kPcmAudio{avigen::Audio::PcmS16, 48000, 600};
constexpr AudioClip kMp3Audio{avigen::Audio::Mp3, 44100, 3600};
constexpr AudioClip kAacAudio{avigen::Audio::Aac, 48000, 3600};

std::string clipPath(const Clip& clip)
{
    avigen::ClipOptions options;
    options.video = clip.video;
    options.width = clip.width;
    options.height = clip.height;
    options.frames = clip.frames;
    return avigen::clipPath(options);
}

std::string audioPath(const AudioClip& clip)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::None;
    options.audio = clip.audio;
    options.sampleRate = clip.sampleRate;
    options.audioSeconds = clip.seconds;
    return avigen::clipPath(options);
}

std::intptr_t arg(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

// Touches path, untimed, so that the platform learns the file anew at the next open, as at a first
// open: it keeps what it learned about the last files it opened.
void asChanged(benchmark::State& state, const std::string& path)
{
    state.PauseTiming();
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    state.ResumeTiming();
}

// One file open through the entry point for the benchmark's life.
struct OpenedFile {
    std::u16string path;
    FileRefSlot slot{};
    FileInfoRecord info{};
    bool ok = false;

    explicit OpenedFile(const std::string& file) : path(file.begin(), file.end())
    {
        OpenFileRecord record{};
        record.filePath = path.c_str();
        if (xImportEntry(selOpenFile, host::hostParams(), arg(&slot), arg(&record)) != resNoError) return;
        InfoRequest request{};
        request.fileRef = slot.fileRef;
        ok = xImportEntry(selGetInfo, host::hostParams(), arg(&request), arg(&info)) == resNoError;
    }
    ~OpenedFile()
    {
        if (slot.fileRef == nullptr) return;
        FileRefSlot closing{slot.fileRef};
        xImportEntry(selCloseFile, host::hostParams(), arg(&closing), arg(slot.fileRef));
    }
};

std::vector<std::int32_t> frameOrder(int frames, Order order)
{
    std::vector<std::int32_t> indices(static_cast<std::size_t>(frames));
    std::iota(indices.begin(), indices.end(), 0);
    if (order == Order::random) {
        std::mt19937 random(1);
        for (std::size_t i = indices.size(); i > 1; --i) std::swap(indices[i - 1], indices[random() % i]);
    }
    return indices;
}

void pluginFrames(benchmark::State& state, Clip clip, Order order)
{
    OpenedFile file(clipPath(clip));
    if (!file.ok) {
        state.SkipWithError("open failed");
        return;
    }
    const std::int32_t width = file.info.frameWidth, height = file.info.frameHeight, scale = file.info.scale;
    const HostRasterFuncs& raster = *host::hostParams()->funcs->rasterFuncs;
    const RECT bounds{0, 0, width, height};
    const RasterHandle destination = raster.rasterNew(&bounds);
    FrameRequest request{};
    request.destWidth = width;
    request.destHeight = height;
    request.destRaster = destination;
    const std::vector<std::int32_t> indices = frameOrder(clip.frames, order);
    std::size_t next = 0;
    for (auto _ : state) {
        request.frameTime = indices[next] * scale;
        if (xImportEntry(selGetFrame, host::hostParams(), arg(file.slot.fileRef), arg(&request)) != resNoError) {
            state.SkipWithError("frame refused");
            break;
        }
        next = (next + 1) % indices.size();
    }
    raster.rasterDispose(destination);
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wall time of a shell command, or a negative value when it failed.
double runCommand(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ffmpegFrames(benchmark::State& state, Clip clip, Order order)
{
    const std::string path = clipPath(clip);
    avigen::ClipOptions options;
    options.video = clip.video;
    const avigen::ClipGeometry geometry = avigen::geometry(options);
    const double fps = double(geometry.rateNum) / geometry.rateDen;
    const std::vector<std::int32_t> indices = frameOrder(clip.frames, order);
    std::size_t next = 0;
    for (auto _ : state) {
        double seconds;
        if (order == Order::sequential) {
            seconds = runCommand("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt bgra -y /dev/null") / clip.frames;
        } else {
            // The middle of the frame's interval, so that rounding cannot land on its neighbour.
            const double at = (indices[next] + 0.5) / fps;
            seconds = runCommand("ffmpeg -nostdin -v error -ss " + std::to_string(at) + " -i '" + path +
                                 "' -frames:v 1 -f rawvideo -pix_fmt bgra -y /dev/null");
            next = (next + 1) % indices.size();
        }
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(seconds);  // per frame
    }
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// User + system time of the process (RUSAGE_SELF: all its threads) or of its waited-for children
// (RUSAGE_CHILDREN), in seconds.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

benchmark::Counter cpuPerIteration(double seconds)
{
    return benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
}

void pluginAudio(benchmark::State& state, AudioClip clip)
{
    const std::string path = audioPath(clip);
    constexpr std::uint32_t kChunk = 4096;
    std::vector<std::vector<float>> planes;
    std::vector<float*> buffers;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        asChanged(state, path);
        OpenedFile file(path);
        if (!file.ok) {
            state.SkipWithError("open failed");
            return;
        }
        const std::int64_t length = file.info.audioLength;
        planes.resize(static_cast<std::size_t>(file.info.channelCount), std::vector<float>(kChunk));
        buffers.clear();
        for (auto& plane : planes) buffers.push_back(plane.data());
        for (std::int64_t position = 0; position < length; position += kChunk) {
            AudioRequest request{};
            request.position = position;
            request.frameCount = static_cast<std::uint32_t>(std::min<std::int64_t>(kChunk, length - position));
            request.channelBuffers = buffers.data();
            if (xImportEntry(selImportAudio, host::hostParams(), arg(file.slot.fileRef), arg(&request)) != resNoError) {
                state.SkipWithError("audio refused");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["cpu_s"] = cpuPerIteration(cpuSeconds(RUSAGE_SELF) - cpuBefore);
    state.counters["rate"] = benchmark::Counter(double(state.iterations()) * clip.seconds, benchmark::Counter::kIsRate);
}

// Opens per second: the file's length is known once selGetInfo has answered.
void pluginAudioOpen(benchmark::State& state, AudioClip clip)
{
    const std::string path = audioPath(clip);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        asChanged(state, path);
        OpenedFile file(path);
        if (!file.ok || file.info.audioLength <= 0) {
            state.SkipWithError("open failed");
            return;
        }
    }
    state.counters["cpu_s"] = cpuPerIteration(cpuSeconds(RUSAGE_SELF) - cpuBefore);
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// rate: seconds of audio per second; decodes: whole decodes per second.
void ffmpegAudio(benchmark::State& state, AudioClip clip)
{
    const std::string command = "ffmpeg -nostdin -v error -i '" + audioPath(clip) + "' -f f32le -c:a pcm_f32le -y /dev/null";
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        const double seconds = runCommand(command);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_s"] = cpuPerIteration(cpuSeconds(RUSAGE_CHILDREN) - cpuBefore);
    state.counters["rate"] = benchmark::Counter(double(state.iterations()) * clip.seconds, benchmark::Counter::kIsRate);
    state.counters["decodes"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// selGetInfo: the cheapest file command, so the round trip itself is what is measured.
std::int32_t getInfo(const OpenedFile& file)
{
    InfoRequest request{};
    request.fileRef = file.slot.fileRef;
    FileInfoRecord info{};
    return xImportEntry(selGetInfo, host::hostParams(), arg(&request), arg(&info));
}

void commandMarshalled(benchmark::State& state)
{
    OpenedFile file(clipPath(kDv));
    for (auto _ : state)
        if (getInfo(file) != resNoError) state.SkipWithError("selGetInfo refused");
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void commandInline(benchmark::State& state)
{
    OpenedFile file(clipPath(kDv));
    // The loop runs on a host thread that is not the main one, so the command runs where it is issued.
    std::thread([&] {
        for (auto _ : state)
            if (getInfo(file) != resNoError) state.SkipWithError("selGetInfo refused");
    }).join();
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// selStartup once for the process, as a host does; selShutdown when the benchmarks are done.
struct PluginStarted {
    PluginStarted()
    {
        StartupRecord record{};
        xImportEntry(selStartup, host::hostParams(), arg(&record), 0);
    }
    ~PluginStarted() { xImportEntry(selShutdown, host::hostParams(), 0, 0); }
};

}  // namespace

BENCHMARK_CAPTURE(pluginFrames, mjpeg_1080p_sequential, kMjpeg, Order::sequential)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, mjpeg_1080p_sequential, kMjpeg, Order::sequential)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(pluginFrames, mjpeg_1080p_random, kMjpeg, Order::random)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, mjpeg_1080p_random, kMjpeg, Order::random)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(pluginFrames, dv_sequential, kDv, Order::sequential)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, dv_sequential, kDv, Order::sequential)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(pluginFrames, dv_random, kDv, Order::random)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, dv_random, kDv, Order::random)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(pluginFrames, raw_1080p_sequential, kRaw, Order::sequential)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, raw_1080p_sequential, kRaw, Order::sequential)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(pluginFrames, raw_1080p_random, kRaw, Order::random)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegFrames, raw_1080p_random, kRaw, Order::random)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK_CAPTURE(pluginAudio, pcm_10min, kPcmAudio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegAudio, pcm_10min, kPcmAudio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK_CAPTURE(pluginAudio, mp3_60min, kMp3Audio)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(pluginAudioOpen, mp3_60min, kMp3Audio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegAudio, mp3_60min, kMp3Audio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(pluginAudio, aac_60min, kAacAudio)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(pluginAudioOpen, aac_60min, kAacAudio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK_CAPTURE(ffmpegAudio, aac_60min, kAacAudio)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(commandMarshalled)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(commandInline)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    bench::registerPlayRows();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const PluginStarted started;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
