// frames FILE (--out DIR | --hash) [--first N] [--count N] [--every K] [--order sequential|reverse|random]
//        [--seed S] [--size WxH] [--format png|bgra]
// Requests frames of an open file in the chosen order and writes each one top-down, or prints its
// hash.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/frame_output.h"
#include "hostapp/cli/open_file.h"
#include "hostapp/cli/progress.h"

namespace halvorn::cli {
namespace {

enum class FrameOrder { sequential, reverse, random };
enum class FrameFormat { png, bgra };

// Filled by the command line parser and read by runFrames; the initial values are the defaults for
// options that aren't given.
struct FramesOptions {
    std::string file;
    std::string outDir;
    std::int64_t first = 0;
    std::int64_t count = -1;  // all from first on
    std::int64_t every = 1;
    FrameOrder order = FrameOrder::sequential;
    std::uint32_t seed = 1;
    std::string size;  // "WxH"; empty: the frame size
    FrameFormat format = FrameFormat::png;
    bool hash = false;
};

// The indices first, first + every, ... below total, at most count of them, in the chosen order.
std::vector<std::int64_t> frameIndices(const FramesOptions& o, std::int64_t total)
{
    std::vector<std::int64_t> indices;
    // With first 10, every 5 and total 30 this takes 10, 15, 20, 25, and a count of 3 stops after
    // 20. A count of 0, or a first at or beyond total, gives an empty list. The step must be
    // positive for the loop to end, which the check on --every ensures.
    for (std::int64_t index = o.first; index < total && (o.count < 0 || std::ssize(indices) < o.count); index += o.every)
        indices.push_back(index);
    // The order is applied after the selection, so --count picks the same frames in all three
    // orders.
    if (o.order == FrameOrder::reverse) std::reverse(indices.begin(), indices.end());
    if (o.order == FrameOrder::random) {
        // Fisher-Yates on mt19937's raw output, which the standard fixes, so a seed gives the same
        // order with every standard library (std::shuffle's algorithm is the library's own).
        std::mt19937 random(o.seed);
        // The last open place swaps with one at or before it: for 4 entries i runs 4, 3, 2, and
        // the remainder stays below i. An entry may swap with itself and keep its place.
        for (std::size_t i = indices.size(); i > 1; --i) std::swap(indices[i - 1], indices[random() % i]);
    }
    return indices;
}

bool parseSize(const std::string& text, std::int32_t* width, std::int32_t* height)
{
    int w = 0;
    int h = 0;
    char tail = 0;
    // The extra %c catches trailing text: "640x480" fills two fields and passes, "640x480p" fills
    // three and "640" only one, and both are turned down. The outputs are written only on success.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

// Checks the options before it loads the plug-in, so a usage mistake is reported without starting
// it. After that the first failure ends the run, and frames already written or printed stay.
int runFrames(const GlobalOptions& global, const FramesOptions& o)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!o.size.empty() && !parseSize(o.size, &width, &height)) {
        fmt::print(stderr, "halvorn-host frames: --size wants WIDTHxHEIGHT, got \"{}\"\n", o.size);
        return exitUsage;
    }
    if (o.outDir.empty() && !o.hash) {
        fmt::print(stderr, "halvorn-host frames: give --out DIR or --hash\n");
        return exitUsage;
    }
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;

    // Declared after loaded, so the file is destroyed while the plug-in it refers to is still
    // there.
    OpenFile file(*loaded->plugin, o.file);
    FileInfoRecord info{};
    if (!describeOpenFile(file, o.file, &info)) return exitRefused;
    if (info.hasVideo == 0) {
        fmt::print(stderr, "{}: the importer reports no video\n", o.file);
        return exitRefused;
    }
    const VideoFacts video = videoFacts(info);
    if (o.size.empty()) {
        width = video.width;
        height = video.height;
    }
    // One raster serves all frames; each picture has to be hashed or written before the next
    // request draws over it.
    HostRaster raster(width, height);
    if (raster.handle() == nullptr) {
        fmt::print(stderr, "halvorn-host frames: no raster of {}x{}\n", width, height);
        return exitRefused;
    }
    // Makes missing parent folders too and accepts a folder that already exists; failure is thrown
    // as an exception.
    if (!o.outDir.empty()) std::filesystem::create_directories(o.outDir);

    const std::vector<std::int64_t> indices = frameIndices(o, video.frames());
    if (o.order == FrameOrder::random) fmt::print(stderr, "random order, seed {}\n", o.seed);
    ProgressBar progress("frames", std::ssize(indices));
    std::int64_t delivered = 0;
    for (const std::int64_t index : indices) {
        // The time the host sends is the frame index times the scale the information reported.
        const std::int64_t time = index * video.scale;
        // The product is formed in 64 bits and tested before it is narrowed. With a scale of 1001,
        // frame 2145338 has time 2147483338 and still fits, while frame 2145339 ends the run. In
        // reverse order such a frame can be the first one tried.
        if (time > std::numeric_limits<std::int32_t>::max()) {
            fmt::print(stderr, "{}: frame {} lies beyond a 32-bit frame time\n", o.file, index);
            return exitRefused;
        }
        FrameRequest request{};
        request.destWidth = width;
        request.destHeight = height;
        request.frameTime = static_cast<std::int32_t>(time);
        request.destRaster = raster.handle();
        const std::int32_t result = loaded->plugin->call(selGetFrame, reinterpret_cast<std::intptr_t>(file.fileRef()),
                                                         reinterpret_cast<std::intptr_t>(&request));
        if (result != resNoError) {
            fmt::print(stderr, "{}: frame {}: selGetFrame refused: {}\n", o.file, index, resultText(result));
            return exitRefused;
        }
        // Hash lines go to stdout, while the seed and error messages go to stderr, so the output
        // of two runs can be compared directly.
        if (o.hash) fmt::print("frame {} time {} {}x{} fnv1a64 {:016x}\n", index, time, width, height, hashPixels(raster));
        if (!o.outDir.empty()) {
            const bool png = o.format == FrameFormat::png;
            // The name carries the frame index, not the place in the delivery order: index 42 is
            // frame_000042.png in a random run as well. Indices above 999999 simply make the name
            // longer.
            const std::string path =
                (std::filesystem::path(o.outDir) / fmt::format("frame_{:06d}.{}", index, png ? "png" : "bgra")).string();
            std::string error;
            if (!(png ? writePng(raster, path, &error) : writeBgra(raster, path, &error))) {
                fmt::print(stderr, "halvorn-host frames: {}\n", error);
                return exitRefused;
            }
        }
        // Counts finished frames; the index would jump about in random order and run backwards in
        // reverse.
        progress.update(++delivered);
    }
    return exitSuccess;
}

}  // namespace

void addFramesCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("frames", "export frames of a file as PNG or raw BGRA, or print their hashes");
    // Shared between the parser, which fills it after this function has returned, and the action,
    // which reads it when the command runs.
    auto o = std::make_shared<FramesOptions>();
    command->add_option("FILE", o->file, "an AVI file")->required();
    // The option is kept in a variable because the --hash flag below excludes it. The parser thus
    // turns down both together, and runFrames turns down neither.
    CLI::Option* out = command->add_option("--out", o->outDir, "the folder for frame_NNNNNN.png (created when missing)");
    command->add_option("--first", o->first, "the first frame index")->check(CLI::NonNegativeNumber);
    command->add_option("--count", o->count, "how many frames (default: to the end)")->check(CLI::NonNegativeNumber);
    // Zero or a negative step would keep frameIndices from ever reaching the total, so the parser
    // refuses it here.
    command->add_option("--every", o->every, "take every K-th frame")->check(CLI::PositiveNumber);
    const std::map<std::string, FrameOrder> orders{
        {"sequential", FrameOrder::sequential}, {"reverse", FrameOrder::reverse}, {"random", FrameOrder::random}};
    // The transformer turns the word into its enumerator and rejects words that aren't in the map,
    // so runFrames has no unknown order to handle.
    command->add_option("--order", o->order, "sequential, reverse or random")->transform(CLI::CheckedTransformer(orders));
    command->add_option("--seed", o->seed, "the seed of the random order");
    command->add_option("--size", o->size, "the destination size WIDTHxHEIGHT (default: the frame size)");
    const std::map<std::string, FrameFormat> formats{{"png", FrameFormat::png}, {"bgra", FrameFormat::bgra}};
    command->add_option("--format", o->format, "png or bgra")->transform(CLI::CheckedTransformer(formats));
    // Hashing is for comparing runs quickly; writing the pictures beside it would be most of the time.
    command->add_flag("--hash", o->hash, "print index, time, size and the FNV-1a 64 hash of each frame's BGRA pixels, instead of writing files")
        ->excludes(out);
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runFrames(g, *o); }; });
}

}  // namespace halvorn::cli
