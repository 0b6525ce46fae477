// demo [--out DIR]: makes a sample movie, shows what the plug-in reports about it, and writes its
// contact sheet and its audio (as the plug-in delivers them) into DIR.
#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/drawing/demo_sample.h"
#include "hostapp/cli/drawing/sheet.h"
#include "hostapp/cli/output/audio_sink.h"

namespace halvorn::cli {
namespace {

// The sample, the sheet and the WAV get fixed names inside this folder.
struct DemoOptions {
    std::string outDir = "out/demo";
};

// The demo's folder is its own: it writes its three files again on every run.
std::string writeWav(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, const std::string& path)
{
    // Returns an empty string on success, otherwise the reason: the sink's own when it could not
    // be opened, or importAudio's. The null argument means no progress bar.
    std::string error;
    const auto sink = openAudioSink(path, AudioFileFormat::wav, audio.channels, static_cast<int>(std::lround(audio.sampleRate)), &error);
    return sink ? importAudio(plugin, file, audio, 4096, *sink, nullptr) : error;
}

// This program as a person in the current folder would type it: relative when it lies below.
std::string programName()
{
    // The overload with an error code does not throw; where the link cannot be read, the bare
    // program name has to do.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "halvorn-host";
    const std::filesystem::path relative = std::filesystem::relative(self, error);
    // A path that begins with ".." leads out of the current folder, so the absolute one is printed
    // instead. For /work/build/halvorn-host, a run from /work prints build/halvorn-host, and a run
    // from /work/out prints the full path.
    if (error || relative.empty() || *relative.begin() == "..") return self.string();
    return relative.string();
}

// Each step needs the one before: the movie must be on disk before the plug-in opens it, and the
// sheet and the WAV are made from the open file. The first failure ends the run with exitRefused
// and leaves what was already written.
int runDemo(const GlobalOptions& global, const DemoOptions& o)
{
    const std::filesystem::path dir(o.outDir);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The error code decides, not the return value, which is false as well when the folder already
    // exists.
    if (error) {
        fmt::print(stderr, "halvorn-host demo: cannot create {}: {}\n", o.outDir, error.message());
        return exitRefused;
    }
    const std::string sample = (dir / "sample.avi").string();
    const std::string sheet = (dir / "contact-sheet.png").string();
    const std::string wav = (dir / "sample.wav").string();

    const SampleOptions sampleOptions;
    if (const std::string failure = writeSampleMovie(sample, sampleOptions); !failure.empty()) {
        fmt::print(stderr, "halvorn-host demo: cannot make the sample movie: {}\n", failure);
        return exitRefused;
    }
    // The codec and the two tones are literal text, so they do not follow a change in the sample's
    // options as the other figures do.
    fmt::print("made {}: {} frames of MJPEG {}x{} at {} fps with a frame counter, and two tones (440 Hz left, 660 Hz right)\n",
               sample, sampleOptions.frames, sampleOptions.width, sampleOptions.height, sampleOptions.fps);

    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    OpenFile file(*loaded->plugin, sample);
    FileInfoRecord info{};
    if (!describeOpenFile(file, sample, &info)) return exitRefused;
    fmt::print("the plug-in reports {}\n", summaryLine(sample, info));

    // A sheet can fail as a whole, through error, or by refused entries. When error is empty the
    // condition guarantees at least one refused entry, so front() has something to return.
    if (const SheetOutcome outcome = writeSheet(*loaded->plugin, file, sample, info, SheetOptions{}, sheet);
        !outcome.error.empty() || !outcome.refused.empty()) {
        fmt::print(stderr, "halvorn-host demo: {}\n", outcome.error.empty() ? outcome.refused.front() : outcome.error);
        return exitRefused;
    }
    if (info.hasAudio != 0)
        if (const std::string failure = writeWav(*loaded->plugin, file, audioFacts(info), wav); !failure.empty()) {
            fmt::print(stderr, "halvorn-host demo: {}\n", failure);
            return exitRefused;
        }
    fmt::print("contact sheet: {}\naudio as 32-bit float WAV: {}\n", sheet, wav);
    fmt::print("next: {} check {}   (frames and audio read back the same in any order)\n", programName(), sample);
    return exitSuccess;
}

}  // namespace

void addDemoCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("demo", "make a sample movie and show the plug-in at work on it: information, contact sheet, audio");
    auto o = std::make_shared<DemoOptions>();
    command->add_option("--out", o->outDir, "the folder for the sample, the sheet and the WAV (written again on every run)")->type_name("DIR");
    // The options are captured by shared pointer, as the action outlives this function.
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runDemo(g, *o); }; });
}

}  // namespace halvorn::cli
