// Opening a file as a host does (selOpenFile, then selGetInfo, then selCloseFile) against libavformat
// opening the same file once and finding its stream info, in the same run:
// - an indexed 3-hour clip of tiny frames (270 000 frames at 25 fps);
// - the same clip without its index (cut before idx1), which has to be scanned;
// - a 60-minute 44.1 kHz stereo MP3 track, whose length is counted at open.
// Each open of a file the plug-in has opened before comes once touched since ("changed": learned
// anew) and once as it was ("again"). Every benchmark reports "rate": opens per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "importer/host/results.h"
#include "tests/support/avigen.h"
#include "tests/support/long_clip.h"
#include "tests/support/plugin_session.h"

namespace {

using namespace halvorn;

std::string indexedPath()
{
    longclip::LongClipOptions options;
    options.frames = 3 * 3600 * 25;
    return longclip::longClipPath(options);
}

// A copy of the indexed clip cut where its idx1 chunk starts, made once next to it.
std::string unindexedPath()
{
    const std::string source = indexedPath();
    const std::string copy = source + ".noindex.avi";
    if (std::filesystem::exists(copy)) return copy;
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string tag = "idx1";
    const auto at = std::string_view(bytes.data(), bytes.size()).rfind(tag);
    if (at == std::string_view::npos) return {};
    const std::string partial = copy + ".part";
    std::ofstream(partial, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(at));
    std::filesystem::rename(partial, copy);
    return copy;
}

std::string mp3Path()
{
    avigen::ClipOptions options;
    options.video = avigen::Video::None;
    options.audio = avigen::Audio::Mp3;
    options.sampleRate = 44100;
    options.audioSeconds = 3600;
    return avigen::clipPath(options);
}

enum class Clip { indexed, unindexed, mp3 };

std::string pathOf(Clip clip)
{
    switch (clip) {
    case Clip::indexed: return indexedPath();
    case Clip::unindexed: return unindexedPath();
    case Clip::mp3: return mp3Path();
    }
    return {};
}

// selOpenFile and selGetInfo (frame count or audio length known), then selCloseFile.
bool pluginOpen(const std::u16string& path)
{
    halvorn_test::PluginSession file(path);
    FileInfoRecord info{};
    return file.openResult == resNoError && file.info(info) == resNoError && (info.audioLength > 0 || info.frameWidth > 0);
}

enum class Learnt { anew, before };

// anew: the file is touched before each open (untimed), so the platform cannot use what it learned
// at the last one; before: the same file again.
void plugin(benchmark::State& state, Clip clip, Learnt learnt)
{
    const std::string file = pathOf(clip);
    const std::u16string path(file.begin(), file.end());
    for (auto _ : state) {
        if (learnt == Learnt::anew) {
            state.PauseTiming();
            utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
            state.ResumeTiming();
        }
        if (!pluginOpen(path)) {
            state.SkipWithError("open failed");
            return;
        }
    }
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The peer: what opening the container once costs libavformat itself.
void libavformatOnce(benchmark::State& state, Clip clip)
{
    const std::string file = pathOf(clip);
    av_log_set_level(AV_LOG_QUIET);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            avformat_close_input(&format);
            state.SkipWithError("libavformat failed");
            return;
        }
        avformat_close_input(&format);
    }
    state.counters["rate"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

#define OPEN_BENCHMARKS(name, clip)                                                                                        \
    BENCHMARK_CAPTURE(plugin, name##_changed, clip, Learnt::anew)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime(); \
    BENCHMARK_CAPTURE(plugin, name##_again, clip, Learnt::before)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime(); \
    BENCHMARK_CAPTURE(libavformatOnce, name, clip)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()
OPEN_BENCHMARKS(indexed_3h, Clip::indexed);
OPEN_BENCHMARKS(unindexed_3h, Clip::unindexed);
OPEN_BENCHMARKS(mp3_60min, Clip::mp3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (halvorn_test::PluginSession::startup() != resStarted) return 1;
    benchmark::RunSpecifiedBenchmarks();
    halvorn_test::PluginSession::shutdown();
    benchmark::Shutdown();
    return 0;
}
