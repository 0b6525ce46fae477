// audio FILE --out OUT.wav [--chunk N]: import the whole audio in requests of N frames from
// position 0 on and write every delivered channel to a 32-bit float WAV.
#include <fmt/format.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/open_file.h"
#include "hostapp/cli/progress.h"

namespace halvorn::cli {
namespace {

struct AudioOptions {
    std::string file;
    std::string out;
    std::uint32_t chunk = 4096;
};

// sf_close returns a status that this deleter has to drop, so it serves the early returns, while
// the path to success releases the handle and checks the close itself.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

int runAudio(const GlobalOptions& global, const AudioOptions& o)
{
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
    // The rate test is negated so that NaN is refused too: a plain "< 1.0f" is false for NaN and
    // would let it through to lround below.
    if (audio.channels <= 0 || !(audio.sampleRate >= 1.0f)) {
        fmt::print(stderr, "{}: the importer reports {} channels at {} Hz\n", o.file, audio.channels, audio.sampleRate);
        return exitRefused;
    }

    SF_INFO format{};
    format.channels = audio.channels;
    // libsndfile takes a whole number of hertz, so a fractional rate is rounded: 44099.6 becomes
    // 44100.
    format.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::unique_ptr<SNDFILE, SndfileCloser> wav(sf_open(o.out.c_str(), SFM_WRITE, &format));
    if (!wav) {
        // With no handle to ask, sf_strerror(nullptr) gives the message of the failed open.
        fmt::print(stderr, "halvorn-host audio: cannot create {}: {}\n", o.out, sf_strerror(nullptr));
        return exitRefused;
    }

    const auto channels = static_cast<std::size_t>(audio.channels);
    // The buffers are allocated once at the full chunk size and reused by each request. The
    // pointers in buffers aim into planes, so planes must not be resized from here on.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(o.chunk));
    std::vector<float*> buffers(channels);
    for (std::size_t c = 0; c < channels; ++c) buffers[c] = planes[c].data();
    std::vector<float> interleaved(channels * o.chunk);

    ProgressBar progress("audio", audio.length);
    for (std::int64_t position = 0; position < audio.length;) {
        // The last request is cut to what remains: 10000 frames in chunks of 4096 go out as 4096,
        // 4096 and 1808. The minimum is taken in 64 bits and cannot exceed the chunk, so the cast
        // loses nothing.
        const auto frames = static_cast<std::uint32_t>(std::min<std::int64_t>(o.chunk, audio.length - position));
        AudioRequest request{};
        request.position = position;
        request.frameCount = frames;
        request.channelBuffers = buffers.data();
        const std::int32_t result = loaded->plugin->call(selImportAudio, reinterpret_cast<std::intptr_t>(file.fileRef()),
                                                         reinterpret_cast<std::intptr_t>(&request));
        if (result != resNoError) {
            fmt::print(stderr, "{}: audio at frame {}: selImportAudio refused: {}\n", o.file, position, resultText(result));
            return exitRefused;
        }
        // The plug-in fills one buffer per channel, whereas sf_writef_float wants the channels of
        // a frame side by side. In stereo, frame 3 of the second channel lands at 3 * 2 + 1 = 7.
        for (std::uint32_t i = 0; i < frames; ++i)
            for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = planes[c][i];
        if (sf_writef_float(wav.get(), interleaved.data(), frames) != frames) {
            fmt::print(stderr, "halvorn-host audio: cannot write {}: {}\n", o.out, sf_strerror(wav.get()));
            return exitRefused;
        }
        position += frames;
        progress.update(position);
    }
    // Closing completes the file and can still fail, so its status decides the exit code.
    // release() comes first because the deleter would otherwise close the same handle a second
    // time.
    if (sf_close(wav.release()) != 0) {
        fmt::print(stderr, "halvorn-host audio: cannot finish {}\n", o.out);
        return exitRefused;
    }
    return exitSuccess;
}

}  // namespace

void addAudioCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("audio", "import the whole audio of a file into a 32-bit float WAV");
    auto o = std::make_shared<AudioOptions>();
    command->add_option("FILE", o->file, "an AVI file")->required();
    command->add_option("--out", o->out, "the WAV file to write")->required();
    // The lower bound matters to the loop in runAudio: a chunk of 0 would request 0 frames and
    // leave position where it is for ever.
    command->add_option("--chunk", o->chunk, "sample frames per request")->check(CLI::Range(1u, 1u << 24));
    // The action runs after this function has returned, so it shares ownership of the options that
    // CLI11 fills in while parsing.
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runAudio(g, *o); }; });
}

}  // namespace halvorn::cli
