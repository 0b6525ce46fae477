// frames FILE (--out DIR|- | --hash [md5|fnv1a]) [--first N] [--count N] [--every K] [--at TIME]...
//        [--sample N] [--order sequential|reverse|random] [--seed S] [--size WxH] [--format png|bgra]
//        [--force]
// Requests the selected frames of an open file in the chosen order and writes each one top-down,
// or prints its hash; then one summary line.
#include <fmt/format.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/commands/frame_selection.h"
#include "hostapp/cli/output/frame_hash.h"
#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/output/output_target.h"
#include "hostapp/cli/output/progress.h"
#include "hostapp/cli/plugin/frame_request.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {
namespace {

enum class FrameFormat { png, bgra };

// The command line lets at most one of outDir and hash be set, and runFrames insists on at least
// one. A bare --hash arrives as "md5" through the option's default string; without the option,
// hash stays empty.
struct FramesOptions {
    std::string file;
    std::string outDir;  // "-": standard output
    FrameSelection selection;
    std::string size;  // "WxH"; empty: the frame size
    FrameFormat format = FrameFormat::png;
    std::string hash;  // empty: no hashes; "md5" or "fnv1a"
    bool force = false;
};

bool parseSize(const std::string& text, std::int32_t* width, std::int32_t* height)
{
    int w = 0;
    int h = 0;
    char tail = 0;
    // The %c is there to catch trailing text: "640x480" converts two fields, "640x480p" three and
    // "640" one, and only two is accepted. The outputs are left untouched on failure.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) return false;
    *width = w;
    *height = h;
    return true;
}

// The file's exact frame rate and its pixels' aspect, from the host's own reading of the header;
// the host's rounded pair and no aspect when the header cannot tell.
struct FileTiming {
    Fraction frameDuration;  // seconds per frame
    Fraction sampleAspect;
};
// Starts from the host's pair and replaces each part only when the header supplies a valid value,
// so an early return still gives a usable duration, with the aspect left unset.
FileTiming fileTiming(const std::string& path, const VideoFacts& video)
{
    FileTiming timing{Fraction{video.scale, video.rate}, Fraction{}};
    const auto header = readAviHeader(path);
    if (!header) return timing;
    const int index = importedStreams(*header).video;
    if (index < 0) return timing;
    const AviStream& stream = header->streams[static_cast<std::size_t>(index)];
    // The header holds frames per second and the caller wants seconds per frame, so the fraction
    // is turned over: 30000/1001 becomes 1001/30000.
    if (stream.frameRate().valid()) timing.frameDuration = Fraction{stream.frameRate().den, stream.frameRate().num};
    const Fraction dar = stream.frameAspect.reduced();
    // Pixel aspect is the picture's aspect times height over width. A 16:9 picture of 720x576
    // gives (16 * 576) / (9 * 720), which reduces to 64/45.
    if (dar.valid() && stream.width > 0 && stream.height > 0)
        timing.sampleAspect = Fraction{dar.num * stream.height, dar.den * stream.width}.reduced();
    return timing;
}

// The pixel aspect after scaling from the frame's size to the destination's, as FFmpeg's scale
// filter gives it.
Fraction scaledAspect(Fraction sar, const VideoFacts& video, std::int32_t width, std::int32_t height)
{
    // An unknown aspect stays unknown whatever the scaling.
    if (!sar.valid()) return sar;
    // Halving only the width doubles the pixel aspect: 64/45 at 720x576 scaled to 360x576 becomes
    // 128/45. The 64-bit casts come before the products with the sizes, which could outgrow 32
    // bits.
    return Fraction{sar.num * std::int64_t{height} * video.width, sar.den * std::int64_t{width} * video.height}.reduced();
}

// Named by the frame's index in the file, not by its turn in the run, so a frame gets the same
// name in any order. The zero padding makes names sort by index up to 999999. The check for
// existing files and the writing both use this function and must agree.
std::string framePath(const FramesOptions& o, std::int64_t index)
{
    return (std::filesystem::path(o.outDir) / fmt::format("frame_{:06d}.{}", index, o.format == FrameFormat::png ? "png" : "bgra")).string();
}

// Needs at least one index, as it reads front() and back(); runFrames has returned before this
// when the selection is empty. The names follow the order of the requests, so a reverse run shows
// the highest index first.
std::string summary(const FramesOptions& o, const std::vector<std::int64_t>& indices)
{
    const std::string frames = fmt::format("{} frame{}", indices.size(), indices.size() == 1 ? "" : "s");
    if (!o.hash.empty()) return fmt::format("{} hashed ({})\n", frames, o.hash);
    if (isStandardOutput(o.outDir)) return fmt::format("{} -> standard output ({})\n", frames, o.format == FrameFormat::png ? "PNG" : "raw BGRA");
    const std::string first = framePath(o, indices.front());
    if (indices.size() == 1) return fmt::format("{} -> {}\n", frames, first);
    return fmt::format("{} -> {} ... {}\n", frames, first, std::filesystem::path(framePath(o, indices.back())).filename().string());
}

// Everything that can be judged from the arguments alone is checked before the plug-in starts, and
// everything about the selection before the first frame is requested. Bad arguments or an output
// in the way give exitUsage; a failure of the plug-in, the file or the writing gives exitRefused.
int runFrames(const GlobalOptions& global, const FramesOptions& o)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (!o.size.empty() && !parseSize(o.size, &width, &height)) {
        fmt::print(stderr, "halvorn-host frames: --size wants WIDTHxHEIGHT, got \"{}\"\n", o.size);
        return exitUsage;
    }
    // Neither option can be marked as required on its own, since either will do, so the test is
    // made here.
    if (o.outDir.empty() && o.hash.empty()) {
        fmt::print(stderr, "halvorn-host frames: give --out DIR, --out - or --hash\n");
        return exitUsage;
    }
    // An empty hash also yields md5 here, which is why later uses test o.hash as well.
    const FrameHash hash = o.hash == "fnv1a" ? FrameHash::fnv1a : FrameHash::md5;
    if (!o.hash.empty() && !frameHashAvailable(hash)) {
        fmt::print(stderr, "halvorn-host frames: this build cannot compute {} hashes; use --hash fnv1a\n", o.hash);
        return exitUsage;
    }
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;

    OpenFile file(*loaded->plugin, o.file);
    FileInfoRecord info{};
    if (!describeOpenFile(file, o.file, &info)) return exitRefused;
    if (info.hasVideo == 0) {
        fmt::print(stderr, "{}: the importer reports no video\n", o.file);
        return exitRefused;
    }
    const VideoFacts video = videoFacts(info);
    // Without --size both are still 0, and the frame's own size takes their place.
    if (o.size.empty()) {
        width = video.width;
        height = video.height;
    }
    const FileTiming timing = fileTiming(o.file, video);
    std::string problem;
    // A rate of 0.0 stands for an unknown one. selectFrames then refuses --at, while ranges and
    // samples still work, as they need no rate.
    const std::vector<std::int64_t> indices =
        selectFrames(o.selection, video.frames(), timing.frameDuration.valid() ? 1.0 / timing.frameDuration.value() : 0.0, &problem);
    if (indices.empty()) {
        fmt::print(stderr, "halvorn-host frames: {}: {}\n", o.file, problem);
        return exitUsage;
    }
    const bool toStandardOutput = isStandardOutput(o.outDir);
    // Raw frames all have the same size and can follow one another in a stream.
    if (toStandardOutput && o.format == FrameFormat::png && indices.size() != 1) {
        fmt::print(stderr, "halvorn-host frames: --out - writes one PNG, and {} frames are selected (--format bgra streams raw frames)\n",
                   indices.size());
        return exitUsage;
    }
    // All paths are tested before any frame is requested, so one file in the way stops the run
    // before it has written part of a set. The folder is created only after that test has passed.
    if (!o.outDir.empty() && !toStandardOutput) {
        std::vector<std::string> paths;
        for (const std::int64_t index : indices) paths.push_back(framePath(o, index));
        if (const std::string existing = existingOutputs(paths, o.force); !existing.empty()) {
            fmt::print(stderr, "halvorn-host frames: {}\n", existing);
            return exitUsage;
        }
        std::error_code error;
        std::filesystem::create_directories(o.outDir, error);
        if (error) {
            fmt::print(stderr, "halvorn-host frames: cannot create {}: {}\n", o.outDir, error.message());
            return exitRefused;
        }
    }
    // One raster of the destination size serves the whole run. Each request fills it again, so a
    // frame must be hashed or written before the next one is asked for.
    HostRaster raster(width, height);
    if (raster.handle() == nullptr) {
        fmt::print(stderr, "halvorn-host frames: no raster of {}x{}\n", width, height);
        return exitRefused;
    }

    ProgressBar progress("frames", std::ssize(indices));
    // Shows the seed, so that the same order can be had again with --seed.
    if (o.selection.order == FrameOrder::random) progress.printLine(stderr, fmt::format("random order, seed {}\n", o.selection.seed));
    // The header has to precede the first hash line. It describes the frames as delivered, so the
    // aspect is the one after scaling.
    if (!o.hash.empty() && hash == FrameHash::md5)
        progress.printLine(stdout, framemd5Header(timing.frameDuration, width, height, scaledAspect(timing.sampleAspect, video, width, height)));
    std::int64_t delivered = 0;
    for (const std::int64_t index : indices) {
        // Tested frame by frame, so frames earlier in the order have already been hashed or
        // written when the run stops here.
        if (index >= addressableFrames(video)) {
            progress.printLine(stderr, fmt::format("{}: frame {} lies beyond a 32-bit frame time\n", o.file, index));
            return exitRefused;
        }
        if (const std::int32_t result = requestFrame(*loaded->plugin, file, video, index, raster); result != resNoError) {
            progress.printLine(stderr, fmt::format("{}: frame {}: selGetFrame refused: {}\n", o.file, index, resultText(result)));
            return exitRefused;
        }
        // The last argument is the frame's time in units of the host's scale: frame 10 at a scale
        // of 1001 gives 10010.
        if (!o.hash.empty()) progress.printLine(stdout, frameHashLine(hash, raster, index, index * video.scale));
        if (!o.outDir.empty()) {
            const bool png = o.format == FrameFormat::png;
            std::string error;
            // Both branches first pick a writer by format and then call it: the ones ending in To
            // take an already open stream, the others a path.
            const bool written = toStandardOutput
                                     ? (png ? writePngTo : writeBgraTo)(raster, binaryStandardOutput(), "standard output", &error)
                                     : (png ? writePng : writeBgra)(raster, framePath(o, index), &error);
            if (!written) {
                progress.printLine(stderr, fmt::format("halvorn-host frames: {}\n", error));
                return exitRefused;
            }
        }
        // Counted only once the frame's output has been made, so the bar does not run ahead of the
        // results.
        progress.update(++delivered);
    }
    // Output is buffered, so a full disk or a closed pipe may show only at this flush; without the
    // test such a run would end in exitSuccess.
    if (std::fflush(stdout) != 0) {
        progress.printLine(stderr, "halvorn-host frames: cannot write standard output\n");
        return exitRefused;
    }
    // The summary goes beside the data, never into it.
    progress.printLine(o.hash.empty() && !toStandardOutput ? stdout : stderr, summary(o, indices));
    return exitSuccess;
}

}  // namespace

// Rules between options are set here, so CLI11 reports a conflict before runFrames is called; the
// pointers kept below serve those rules.
void addFramesCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("frames", "export frames of a file as PNG or raw BGRA, or print their hashes");
    auto o = std::make_shared<FramesOptions>();
    command->add_option("FILE", o->file, "an AVI file")->required()->type_name("");
    CLI::Option* out = command->add_option("--out", o->outDir, "the folder for frame_NNNNNN.png (created when missing), or - for standard output")
                           ->type_name("DIR|-");
    CLI::Option* first = command->add_option("--first", o->selection.first, "the first frame index")->check(CLI::NonNegativeNumber.description(""))->type_name("N");
    CLI::Option* count = command->add_option("--count", o->selection.count, "how many frames")->check(CLI::NonNegativeNumber.description(""))->type_name("N");
    // Changes only what the help shows; the value stays -1, which selects all frames from the
    // first on.
    count->default_str("all");
    CLI::Option* every = command->add_option("--every", o->selection.every, "take every K-th frame")->check(CLI::PositiveNumber.description(""))->type_name("K");
    // The check runs on each time given, and selectFrames depends on it when it dereferences
    // parseTime's result.
    CLI::Option* at = command->add_option("--at", o->selection.at, "the frame containing TIME: seconds (12.5) or [hh:]mm:ss[.frac]; may be repeated")
        ->type_name("TIME")
        ->default_str("")
        ->check([](const std::string& value) { return parseTime(value) ? std::string() : "--at wants seconds or hh:mm:ss[.frac], got " + value; })
        ->excludes(first)
        ->excludes(count)
        ->excludes(every);
    // Must be positive because 0 in the selection means no sampling. The exclusions matter as
    // selectFrames would otherwise silently prefer one way of choosing over another.
    command->add_option("--sample", o->selection.sample, "N frames spread evenly from the first to the last")
        ->check(CLI::PositiveNumber.description(""))
        ->type_name("N")
        ->default_str("")
        ->excludes(first)
        ->excludes(count)
        ->excludes(every)
        ->excludes(at);
    const std::map<std::string, FrameOrder> orders{
        {"sequential", FrameOrder::sequential}, {"reverse", FrameOrder::reverse}, {"random", FrameOrder::random}};
    command->add_option("--order", o->selection.order, "the order of the requests")
        ->transform(CLI::CheckedTransformer(orders).description(""))
        ->type_name("sequential|reverse|random")
        ->default_str("sequential");
    command->add_option("--seed", o->selection.seed, "the seed of the random order")->type_name("S");
    command->add_option("--size", o->size, "the destination size")->type_name("WIDTHxHEIGHT")->default_str("the frame size");
    const std::map<std::string, FrameFormat> formats{{"png", FrameFormat::png}, {"bgra", FrameFormat::bgra}};
    command->add_option("--format", o->format, "what --out writes")
        ->transform(CLI::CheckedTransformer(formats).description(""))
        ->type_name("png|bgra")
        ->default_str("png");
    // Hashing is for comparing runs quickly; writing the pictures beside it would be most of the time.
    command->add_option("--hash", o->hash,
                        "print a hash of each frame's BGRA pixels instead of writing files: md5 in ffmpeg's framemd5 format "
                        "(check it with: ffmpeg -i FILE -map 0:v:0 -pix_fmt bgra -fflags +bitexact -f framemd5 -), or fnv1a, "
                        "the host's own, with its frame times")
        ->expected(0, 1)
        ->default_str("md5")
        ->type_name("md5|fnv1a")
        ->check(CLI::IsMember({"md5", "fnv1a"}).description(""))
        ->excludes(out);
    addClobberOptions(command, &o->force);
    // Only records what to run; the frames are requested when the caller invokes the action after
    // parsing.
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runFrames(g, *o); }; });
}

}  // namespace halvorn::cli
