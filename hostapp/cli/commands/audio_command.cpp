// audio FILE --out OUT.wav|- [--format wav|f32le] [--chunk N] [--force]: import the whole audio in
// requests of N frames from position 0 on and write every delivered channel as 32-bit floats.
#include <fmt/format.h>

#include <cmath>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/output/audio_sink.h"
#include "hostapp/cli/output/output_target.h"
#include "hostapp/cli/output/progress.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {
namespace {

// Option parsing fills these fields and runAudio reads them afterwards; a default given here holds
// whenever its option is left out.
struct AudioOptions {
    std::string file;
    std::string out;
    AudioFileFormat format = AudioFileFormat::wav;
    std::uint32_t chunk = 4096;
    bool force = false;
};

// Goes from the cheapest check to the costliest: the output path first, then the plug-in, then the
// facts the file reports. The sink comes last because it needs the channel count and the rate. An
// output that may not be replaced gives exitUsage; every later failure gives exitRefused.
int runAudio(const GlobalOptions& global, const AudioOptions& o)
{
    if (const std::string existing = existingOutputs({o.out}, o.force); !existing.empty()) {
        fmt::print(stderr, "halvorn-host audio: {}\n", existing);
        return exitUsage;
    }
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    OpenFile file(*loaded->plugin, o.file);
    FileInfoRecord info{};
    if (!describeOpenFile(file, o.file, &info)) return exitRefused;
    if (info.hasAudio == 0) {
        fmt::print(stderr, "{}: the importer reports no audio\n", o.file);
        return exitRefused;
    }
    const AudioFacts audio = audioFacts(info);
    // Written as a negated >= so that a NaN rate is refused too; a plain < 1.0f would let it
    // through to lround below.
    if (audio.channels <= 0 || !(audio.sampleRate >= 1.0f)) {
        fmt::print(stderr, "{}: the importer reports {} channels at {} Hz\n", o.file, audio.channels, audio.sampleRate);
        return exitRefused;
    }
    std::string error;
    // The reported rate is a float and the sink takes an integer, so it is rounded to the nearest:
    // 44099.998 becomes 44100, where a cast would give 44099.
    const auto sink = openAudioSink(o.out, o.format, audio.channels, static_cast<int>(std::lround(audio.sampleRate)), &error);
    if (!sink) {
        fmt::print(stderr, "halvorn-host audio: {}\n", error);
        return exitRefused;
    }
    ProgressBar progress("audio", audio.length);
    // An empty string from importAudio means success, so error is reused here for its answer.
    if (error = importAudio(*loaded->plugin, file, audio, o.chunk, *sink, &progress); !error.empty()) {
        progress.printLine(stderr, fmt::format("{}: {}\n", o.file, error));
        return exitRefused;
    }
    // With --out - the samples themselves travel on standard output, so the summary moves to
    // standard error; text between or after them would end up in the audio data.
    const bool toStandardOutput = isStandardOutput(o.out);
    progress.printLine(toStandardOutput ? stderr : stdout,
                       fmt::format("{} sample frames, {} channel{}, {:.3f} s -> {} ({})\n", audio.length, audio.channels,
                                   audio.channels == 1 ? "" : "s", audio.seconds(), toStandardOutput ? "standard output" : o.out,
                                   o.format == AudioFileFormat::wav ? "32-bit float WAV" : "raw 32-bit float"));
    return exitSuccess;
}

}  // namespace

void addAudioCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("audio", "import the whole audio of a file as 32-bit float samples, a WAV by default");
    // Shared because CLI11 writes into these fields during parsing, after this function has
    // returned; the callback's copy of the pointer keeps them alive.
    auto o = std::make_shared<AudioOptions>();
    command->add_option("FILE", o->file, "an AVI file")->required()->type_name("");
    command->add_option("--out", o->out, "the file to write, or - for standard output (a WAV then has an open length)")->required()->type_name("FILE|-");
    const std::map<std::string, AudioFileFormat> formats{{"wav", AudioFileFormat::wav}, {"f32le", AudioFileFormat::f32le}};
    command->add_option("--format", o->format, "a WAV file, or raw interleaved little-endian floats")
        ->transform(CLI::CheckedTransformer(formats).description(""))
        ->type_name("wav|f32le")
        ->default_str("wav");
    // The lower bound keeps a request from asking for zero frames; the upper one is 1 << 24, or
    // 16777216.
    command->add_option("--chunk", o->chunk, "sample frames per request, 1 to 16777216")->check(CLI::Range(1u, 1u << 24).description(""))->type_name("N");
    addClobberOptions(command, &o->force);
    // Choosing the subcommand only stores the action. It runs later, once the caller has the
    // global options to pass in.
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runAudio(g, *o); }; });
}

}  // namespace halvorn::cli
