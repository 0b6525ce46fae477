// Sequential frames through xImportEntry on a 1080p MJPEG clip, against the ffmpeg command
// decoding the same clip to BGRA, in one run; and the plug-in's own share of a frame, the row
// conversion, measured alone at the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/entry/entry.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/streams/streams.h"
#include "tests/support/avigen.h"

namespace {

using namespace halvorn;

// The plug-in run opens the clip once and asks for its frames by time, going round until the
// library has enough iterations. The command run decodes the whole clip each time and divides by
// kFrames, so both give a time per frame. The conversion run needs no clip and works on buffers in
// memory. The clip's path is made on first use, which main forces before any benchmark starts.
constexpr int kFrames = 120;

const std::string& clip()
{
    // A local static, so the lambda runs once and the returned reference stays valid for later
    // callers.
    static const std::string path = [] {
        avigen::ClipOptions options;
        options.video = avigen::Video::Mjpeg;
        options.width = 1920;
        options.height = 1080;
        options.frames = kFrames;
        return avigen::clipPath(options);
    }();
    return path;
}

std::intptr_t arg(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

void BM_xImportEntrySequential(benchmark::State& state)
{
    // Widens each char to one UTF-16 unit, which is right for ASCII paths only. The record holds
    // just a pointer into this string, so the string must outlive the open call.
    const std::u16string path(clip().begin(), clip().end());
    OpenFileRecord record{};
    record.filePath = path.c_str();
    FileRefSlot slot{};
    if (xImportEntry(selOpenFile, host::hostParams(), arg(&slot), arg(&record)) != resNoError) {
        state.SkipWithError("open failed");
        return;
    }
    const HostRasterFuncs& raster = *host::hostParams()->funcs->rasterFuncs;
    const RECT bounds{0, 0, 1920, 1080};
    // One raster serves all iterations, which keeps its allocation out of the timed loop.
    const RasterHandle destination = raster.rasterNew(&bounds);
    FrameRequest request{};
    request.destWidth = 1920;
    request.destHeight = 1080;
    request.destRaster = destination;
    std::int32_t index = 0;
    for (auto _ : state) {
        // A frame is taken as 100 time units, as the clip's scale is not queried here: index 3
        // asks for 300 and the last, 119, for 11900.
        request.frameTime = index * 100;
        if (xImportEntry(selGetFrame, host::hostParams(), arg(slot.fileRef), arg(&request)) != resNoError) {
            state.SkipWithError("frame failed");
            // Leaves the loop without returning, so the raster and the file are still released
            // below.
            break;
        }
        index = (index + 1) % kFrames;  // the wrap to 0 costs one seek per run
    }
    raster.rasterDispose(destination);
    FileRefSlot closing{slot.fileRef};
    xImportEntry(selCloseFile, host::hostParams(), arg(&closing), arg(slot.fileRef));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ffmpegCommandToBgra(benchmark::State& state)
{
    const std::string command =
        "ffmpeg -nostdin -v error -threads 1 -i '" + clip() + "' -f rawvideo -pix_fmt bgra -y /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the shell and the process. A non-zero status also covers a
        // missing ffmpeg.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        // A decode of 1.2 s is recorded as 0.01 s, so the rate below comes out as 100 frames/s
        // although an iteration is a whole clip.
        state.SetIterationTime(spent.count() / kFrames);  // per frame
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_pluginShareConvertFrameRows(benchmark::State& state)
{
    std::vector<std::uint8_t> surface(1920 * 1080 * 3, 0x40);
    std::vector<std::uint8_t> raster(1920 * 1080 * 4);
    for (auto _ : state) {
        // Strides are in bytes: 5760 for a source row and 7680 for a destination row, both without
        // padding.
        convertFrameRows(surface.data(), raster.data(), 1920 * 3, 1920 * 4, 1920, 1080);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_xImportEntrySequential)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Manual time makes the library use the value given to SetIterationTime. The count is fixed at
// three decodes because the small per-frame times would otherwise call for many more.
BENCHMARK(BM_ffmpegCommandToBgra)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_pluginShareConvertFrameRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    std::printf("clip: %s (%d frames, 1920x1080 MJPEG)\n", clip().c_str(), kFrames);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
