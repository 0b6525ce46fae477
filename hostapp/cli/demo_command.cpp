// demo [--out DIR]: makes a sample movie, shows what the plug-in reports about it, and writes its
// contact sheet and its audio (as the plug-in delivers them) into DIR.
#include <fmt/format.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "hostapp/cli/audio_reader.h"
#include "hostapp/cli/cli.h"
#include "hostapp/cli/demo_sample.h"
#include "hostapp/cli/sheet.h"

namespace halvorn::cli {
namespace {

// Turns one command into a sample AVI, a contact sheet and a WAV, all in one folder.
// addDemoCommand only registers the option and stores an action; runDemo does the work when that
// action is called with the global options. It writes the movie first, then opens that same file
// through the plug-in, and the sheet and the WAV both read from this one open file. The first step
// that fails ends the run with exitRefused, and files already written stay in the folder.
struct DemoOptions {
    std::string outDir = "out/demo";
};

// Covers the early returns of writeWav, where the result of sf_close no longer matters. The
// successful path closes the file itself to see that result.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::string writeWav(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, const std::string& path)
{
    SF_INFO format{};
    format.channels = audio.channels;
    // Rounds because libsndfile takes an integer rate: 47999.9999 becomes 48000, where a plain
    // cast would give 47999.
    format.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::unique_ptr<SNDFILE, SndfileCloser> wav(sf_open(path.c_str(), SFM_WRITE, &format));
    if (!wav) return fmt::format("cannot create {}: {}", path, sf_strerror(nullptr));
    AudioReader reader(plugin, file, audio, 4096);
    std::vector<float> interleaved;
    while (reader.next()) {
        interleaved.resize(static_cast<std::size_t>(reader.frames()) * audio.channels);
        // The reader hands out one array per channel while libsndfile wants them interleaved: in
        // stereo, the right sample of frame 3 goes to 3 * 2 + 1 = 7.
        for (std::uint32_t i = 0; i < reader.frames(); ++i)
            for (int c = 0; c < audio.channels; ++c) interleaved[i * audio.channels + c] = reader.channel(c)[i];
        if (sf_writef_float(wav.get(), interleaved.data(), reader.frames()) != reader.frames())
            return fmt::format("cannot write {}: {}", path, sf_strerror(wav.get()));
    }
    // next() also returns false on a refusal, so only the result tells the end of the audio from a
    // failed import.
    if (reader.result() != resNoError)
        return fmt::format("audio at frame {}: selImportAudio refused: {}", reader.position(), resultText(reader.result()));
    // release() comes first so that the deleter does not close the handle a second time. Closing
    // completes the file, so its failure counts as a failed write.
    if (sf_close(wav.release()) != 0) return fmt::format("cannot finish {}", path);
    return "";
}

// This program as a person in the current folder would type it: relative when it lies below.
std::string programName()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "halvorn-host";
    const std::filesystem::path relative = std::filesystem::relative(self, error);
    // A leading ".." means the program lies outside the current folder, and the full path is
    // clearer. From /work, /work/build/halvorn-host prints as build/halvorn-host; from /work/out
    // it prints in full.
    if (error || relative.empty() || *relative.begin() == "..") return self.string();
    return relative.string();
}

int runDemo(const GlobalOptions& global, const DemoOptions& o)
{
    const std::filesystem::path dir(o.outDir);
    std::error_code error;
    // The error code is tested, not the return value, which is also false when the folder already
    // exists.
    std::filesystem::create_directories(dir, error);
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
    fmt::print("made {}: {} frames of MJPEG {}x{} at {} fps with a frame counter, and two tones (440 Hz left, 660 Hz right)\n",
               sample, sampleOptions.frames, sampleOptions.width, sampleOptions.height, sampleOptions.fps);

    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    // Declared after loaded, so it is destroyed before the plug-in it refers to.
    OpenFile file(*loaded->plugin, sample);
    FileInfoRecord info{};
    if (!describeOpenFile(file, sample, &info)) return exitRefused;
    fmt::print("the plug-in reports {}\n", summaryLine(sample, info));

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
    // Shared because the option writes into outDir during parsing and the stored action reads it
    // after this function has returned.
    auto o = std::make_shared<DemoOptions>();
    command->add_option("--out", o->outDir, "the folder for the sample, the sheet and the WAV (default: out/demo)");
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runDemo(g, *o); }; });
}

}  // namespace halvorn::cli
