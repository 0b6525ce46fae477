// info FILE... [--json] [--jobs N]: open each file, show its information record, close it.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/open_file.h"

namespace halvorn::cli {
namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    int jobs = 1;
};

// What one file yielded, copied out of the plug-in's record so that it outlives the open file. As
// inspect() fills it, refusedBy is null exactly when result is resNoError.
struct InfoOutcome {
    std::string file;
    std::int32_t result = resNoError;
    const char* refusedBy = nullptr;  // the selector that refused, when one did
    bool hasVideo = false;
    bool hasAudio = false;
    VideoFacts video{};
    AudioFacts audio{};
};

// The OpenFile is a local, so its destructor closes the file on each return path. By the time an
// outcome is printed, its file is closed again.
InfoOutcome inspect(const Plugin& plugin, const std::string& path)
{
    InfoOutcome outcome;
    outcome.file = path;
    OpenFile file(plugin, path);
    if (file.openResult() != resNoError || !file.isOpen()) {
        // An open that answers resNoError but leaves no reference is turned into resMemoryError.
        // Otherwise runInfo(), which looks only at result, would count the file as a success.
        outcome.result = file.openResult() != resNoError ? file.openResult() : resMemoryError;
        outcome.refusedBy = "selOpenFile";
        return outcome;
    }
    FileInfoRecord info{};
    outcome.result = file.getInfo(&info);
    if (outcome.result != resNoError) {
        outcome.refusedBy = "selGetInfo";
        return outcome;
    }
    outcome.hasVideo = info.hasVideo != 0;
    outcome.hasAudio = info.hasAudio != 0;
    // Both sets of facts are copied whatever the flags say, so readers must test hasVideo or
    // hasAudio before using them.
    outcome.video = videoFacts(info);
    outcome.audio = audioFacts(info);
    return outcome;
}

nlohmann::ordered_json toJson(const InfoOutcome& o)
{
    // A code without a name gives null, which must not reach the JSON object as a string.
    const char* name = resultName(o.result);
    nlohmann::ordered_json out = {{"file", o.file}, {"result", o.result}, {"result_name", name != nullptr ? name : "unknown"}};
    // A missing stream leaves its key out. A refused file has both flags false and so gets only
    // file, result and result_name.
    if (o.hasVideo)
        out["video"] = {{"width", o.video.width},       {"height", o.video.height}, {"rate", o.video.rate},
                        {"scale", o.video.scale},       {"duration", o.video.duration},
                        {"frames", o.video.frames()},   {"fps", o.video.fps()}};
    if (o.hasAudio)
        out["audio"] = {{"channels", o.audio.channels}, {"sample_rate", o.audio.sampleRate},
                        {"sample_type", sampleTypeName(o.audio.sampleType)}, {"length", o.audio.length}};
    return out;
}

void printText(const InfoOutcome& o)
{
    if (o.refusedBy != nullptr) {
        fmt::print("{}: {} refused: {}\n", o.file, o.refusedBy, resultText(o.result));
        return;
    }
    fmt::print("{}:\n", o.file);
    if (o.hasVideo)
        fmt::print("  video: {}x{}, {}/{} ({:.3f} fps), duration {} units = {} frames, {:.3f} s\n", o.video.width,
                   o.video.height, o.video.rate, o.video.scale, o.video.fps(), o.video.duration, o.video.frames(),
                   o.video.seconds());
    if (o.hasAudio)
        fmt::print("  audio: {} channel{}, {} Hz, {}, {} frames, {:.3f} s\n", o.audio.channels,
                   o.audio.channels == 1 ? "" : "s", o.audio.sampleRate, sampleTypeName(o.audio.sampleType),
                   o.audio.length, o.audio.seconds());
    if (!o.hasVideo && !o.hasAudio) fmt::print("  neither video nor audio\n");
}

// Each host thread takes the next file until none is left; outcomes keep the files' order.
std::vector<InfoOutcome> inspectAll(const Plugin& plugin, const InfoOptions& options)
{
    // Sized in full before any thread starts: each worker writes only the element of the index it
    // took, so the vector never reallocates and needs no lock.
    std::vector<InfoOutcome> outcomes(options.files.size());
    if (options.jobs <= 1 || options.files.size() <= 1) {
        for (std::size_t i = 0; i < options.files.size(); ++i) outcomes[i] = inspect(plugin, options.files[i]);
        return outcomes;
    }
    std::atomic<std::size_t> next{0};
    // No more threads than files: 3 files with --jobs 8 start 3 threads.
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), options.files.size());
    // Declared after next and outcomes, so if starting a thread throws, the threads already
    // running are joined before the variables they refer to go away.
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            // The atomic increment gives each index to one thread only. Each worker stops at its
            // first index past the end, so 3 files and 2 threads leave next at 5.
            for (std::size_t i = next++; i < options.files.size(); i = next++) outcomes[i] = inspect(plugin, options.files[i]);
        });
    // The workers write into outcomes by reference, so all of them must have finished before it is
    // returned.
    workers.clear();  // joins
    return outcomes;
}

int runInfo(const GlobalOptions& global, const InfoOptions& options)
{
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    // Nothing is printed until all files are done, and then from this thread alone, so lines of
    // different files cannot mix.
    const std::vector<InfoOutcome> outcomes = inspectAll(*loaded->plugin, options);
    bool refused = false;
    for (const InfoOutcome& o : outcomes) {
        // A refused file does not stop the others from being shown, but one is enough to make the
        // exit status exitRefused.
        refused = refused || o.result != resNoError;
        if (options.json)
            fmt::print("{}\n", toJson(o).dump());
        else
            printText(o);
    }
    return refused ? exitRefused : exitSuccess;
}

}  // namespace

void addInfoCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("info", "open each file and show what the importer reports about it");
    // Parsing writes into these options after this function has returned. The copies of the shared
    // pointer held by the callback and the action keep them alive until the command has run.
    auto options = std::make_shared<InfoOptions>();
    command->add_option("FILE", options->files, "AVI files")->required();
    command->add_flag("--json", options->json, "one JSON object per file, one per line");
    command->add_option("--jobs", options->jobs, "handle up to N files at once, each on its own host thread")
        ->check(CLI::Range(1, 256));
    // During parsing the callback only stores the action; main() runs it afterwards with the
    // global options.
    command->callback([action, options] { *action = [options](const GlobalOptions& o) { return runInfo(o, *options); }; });
}

}  // namespace halvorn::cli
