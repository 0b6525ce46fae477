#include "bench/support/play_rows.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_clips.h"
#include "bench/support/frame_readers.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Time for the ahead stage to make the next frame: FFV1 at 1080p on 2 cores takes 55 ms a frame.
constexpr auto kAheadTime = std::chrono::milliseconds(100);
constexpr int kRequestSamples = 40;
constexpr int kRequestWarmUp = 5;  // frames asked for before the samples: the decoders are open then
constexpr std::size_t kColdFrames = 16;

// The request thread's name as the kernel keeps it (15 bytes of "Halvorn Marshal Thread").
constexpr const char* kRequestThread = "Halvorn Marshal";

// CPU time the request thread has run, in seconds (its schedstat), or a negative value when this
// process has no such thread.
double requestThreadSeconds()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name != kRequestThread) continue;
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = -1;
        if (schedstat >> nanoseconds) return nanoseconds / 1e9;
    }
    return -1;
}

// "camera, 1080p H.264, GOP 250, 3 B": the benchmark's label, for the table.
std::string label(const BenchClip& clip)
{
    return std::string(clip.content == Content::camera ? "camera" : "testsrc2") + ", " + clip.label;
}

int coresAllowed()
{
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// Reads the file once, untimed, so that the first reader of the rounds does not pay for the disk.
void warmPageCache(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    while (file.read(chunk.data(), std::streamsize(chunk.size())) || file.gcount() > 0) {
    }
}

// The ffmpeg command's -benchmark rtime (the decode, the open left out) of decoding path to -f null
// on the given threads (0: all cores), or a negative value when it failed.
double ffmpegDecodeSeconds(const std::string& path, int threads)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -benchmark -threads " +
                                std::to_string(threads) + " -i '" + path + "' -an -f null - 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return -1;
    double rtime = -1;
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr)
        if (const char* at = std::strstr(line, "rtime="); at != nullptr) rtime = std::atof(at + 6);
    return pclose(output) == 0 ? rtime : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each round's figure for every counter; the medians go to the benchmark's counters.
struct Samples {
    std::map<std::string, std::vector<double>> values;
    void add(const std::string& name, double value) { values[name].push_back(value); }
    void report(benchmark::State& state) const
    {
        for (const auto& [name, list] : values) state.counters[name] = median(list);
    }
};

void play(benchmark::State& state, const BenchClip& clip)
{
    const std::string path = benchClipPath(clip);
    warmPageCache(path);
    const double frames = clip.frames;
    Samples samples;
    for (auto _ : state) {
        // Untimed: the platform learns the file anew, as at a first open (it keeps what it learned
        // about the last files it opened).
        utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        HalvornReader reader;
        const auto start = Clock::now();
        if (!reader.open(path)) {
            state.SkipWithError("open failed");
            return;
        }
        const double opened = since(start), cpuBefore = requestThreadSeconds();
        for (int n = 0; n < clip.frames; ++n)
            if (!reader.frame(n)) {
                state.SkipWithError("frame refused");
                return;
            }
        const double played = since(start), cpuAfter = requestThreadSeconds();
        reader.close();
        const double closed = since(start);
        state.SetIterationTime(closed);
        samples.add("halvorn", frames / closed);
        samples.add("halvorn_frames", frames / (played - opened));
        if (cpuBefore >= 0 && cpuAfter >= 0) {
            samples.add("request_ms", (cpuAfter - cpuBefore) * 1e3 / frames);
            samples.add("busy", (cpuAfter - cpuBefore) / (played - opened));
        }

        const double decode = ffmpegDecodeSeconds(path, 0);
        const double bgra = timedCommand("ffmpeg -nostdin -v error -threads 0 -i '" + path +
                                         "' -an -f rawvideo -pix_fmt bgra -y /dev/null");
        const double decodeOneThread = clip.oneThreadDecoder ? ffmpegDecodeSeconds(path, 1) : 1;
        if (decode <= 0 || bgra <= 0 || decodeOneThread <= 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        samples.add("decode", frames / decode);
        samples.add("bgra", frames / bgra);
        if (clip.oneThreadDecoder) samples.add("decode_t1", frames / decodeOneThread);
    }
    samples.report(state);
    state.counters["cores"] = coresAllowed();
    state.SetLabel(label(clip));
}

void request(benchmark::State& state, const BenchClip& clip)
{
    HalvornReader reader;
    if (!reader.open(benchClipPath(clip))) {
        state.SkipWithError("open failed");
        return;
    }
    int next = 0;
    for (; next < kRequestWarmUp; ++next)
        if (!reader.frame(next)) {
            state.SkipWithError("frame refused");
            return;
        }
    const std::size_t frameBytes = std::size_t(1920) * 1080 * 4;
    std::vector<unsigned char> from(frameBytes, 1), to(frameBytes, 0);
    // The same copy between frames in turn, each untouched for kColdFrames requests (266 MB): from
    // memory, not the cache, as the request's own rows after its pause.
    std::vector<std::vector<unsigned char>> coldFrom(kColdFrames, std::vector<unsigned char>(frameBytes, 1)),
        coldTo(kColdFrames, std::vector<unsigned char>(frameBytes, 0));
    std::size_t cold = 0;
    Samples samples;
    for (auto _ : state) {
        std::this_thread::sleep_for(kAheadTime);
        const double cpuBefore = requestThreadSeconds();
        auto start = Clock::now();
        if (!reader.frame(next++ % clip.frames)) {
            state.SkipWithError("frame refused");
            return;
        }
        const double requested = since(start), cpu = requestThreadSeconds() - cpuBefore;
        start = Clock::now();
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::ClobberMemory();
        const double copied = since(start);
        start = Clock::now();
        std::memcpy(coldTo[cold].data(), coldFrom[cold].data(), frameBytes);
        benchmark::ClobberMemory();
        const double copiedCold = since(start);
        cold = (cold + 1) % kColdFrames;
        state.SetIterationTime(requested);
        samples.add("request_ms", requested * 1e3);
        if (cpuBefore >= 0) samples.add("request_cpu_ms", cpu * 1e3);
        samples.add("memcpy_ms", copied * 1e3);
        samples.add("memcpy_cold_ms", copiedCold * 1e3);
    }
    samples.report(state);
    state.counters["cores"] = coresAllowed();
    state.SetLabel(label(clip));
}

int rounds()
{
    const char* text = std::getenv("HALVORN_BENCH_ROUNDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 3;
}

}  // namespace

void registerPlayRows()
{
    const int playRounds = rounds();
    for (const BenchClip& clip : playClips()) {
        benchmark::RegisterBenchmark((std::string("play/") + clip.key).c_str(),
                                     [&clip](benchmark::State& s) { play(s, clip); })
            ->UseManualTime()
            ->Iterations(playRounds)
            ->Unit(benchmark::kMillisecond);
        if (clip.height == 1080)
            benchmark::RegisterBenchmark((std::string("request/") + clip.key).c_str(),
                                         [&clip](benchmark::State& s) { request(s, clip); })
                ->UseManualTime()
                ->Iterations(kRequestSamples)
                ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace bench
