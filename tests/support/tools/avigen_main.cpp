// halvorn-avigen: writes one generated AVI clip (see tests/support/avigen.h for its content).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "tests/support/avigen.h"

namespace {

// The trailing %c only matches when something follows the height: "640x480" fills two fields and
// passes, "640x480p" fills three and is refused. "640" fills one and is refused as well.
bool parseSize(const std::string& text, int& width, int& height) {
    char extra = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) == 2 && width > 0 && height > 0;
}

// "25" fills one field, so the denominator becomes 1; "30000/1001" fills both. Anything after the
// denominator makes a third field and is refused, as is a zero or negative part.
bool parseRate(const std::string& text, int& num, int& den) {
    char extra = 0;
    const int fields = std::sscanf(text.c_str(), "%d/%d%c", &num, &den, &extra);
    if (fields == 1) den = 1;
    return (fields == 1 || fields == 2) && num > 0 && den > 0;
}

}  // namespace

// Options with a plain value are bound straight to the fields of ClipOptions; codecs, size and
// rate arrive as text and are translated after the parse. Text that can't be translated ends with
// exit code 2, a clip that can't be written with 1.
int main(int argc, char** argv) {
    CLI::App app{"Writes a generated AVI clip whose frames show their index and whose audio is a known signal."};
    // An empty size or rate means that the option was not given.
    std::string out, video = "raw", audio = "none", size, rate;
    avigen::ClipOptions options;
    app.add_option("--out", out, "the AVI file to write")->required();
    app.add_option("--video", video, "raw|mjpeg|dv-ntsc|dv-pal|ffv1|mpeg4|mpeg4-packed|h264|none")->capture_default_str();
    app.add_option("--audio", audio, "none|u8|s16|s24|s32|f32|f64|adpcm|ima|mp3|mp3-vbr|aac|ac3|mp2")->capture_default_str();
    // capture_default_str puts the value the field holds at this moment into the help text, so
    // options must keep its defaults until all options are registered. The check refuses zero and
    // negative counts during the parse.
    app.add_option("--frames", options.frames, "number of video frames")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--size", size, "WxH (DV has its own)");
    app.add_option("--rate", rate, "frames per second, N or N/D");
    app.add_option("--channels", options.channels, "audio channels, 1 to 8")->capture_default_str()->check(CLI::Range(1, 8));
    app.add_option("--sample-rate", options.sampleRate, "audio sample rate")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--seconds", options.audioSeconds, "audio length (default: the video's, or 2 s)")->check(CLI::NonNegativeNumber);
    app.add_option("--gop", options.gop, "keyframe interval of inter codecs")->capture_default_str()->check(CLI::PositiveNumber);
    app.add_option("--b-frames", options.bFrames, "B-frames of MPEG-4 and H.264")->capture_default_str()->check(CLI::NonNegativeNumber);
    app.add_option("--drop", options.droppedFrames, "frame indices written as empty chunks");
    app.add_flag("--bottom-up", options.bottomUp, "raw video stored bottom-up (positive biHeight)");
    app.add_flag("--open-gop", options.openGop, "H.264 with open GOPs");
    app.add_flag("--bt709", options.bt709, "YUV with the BT.709 matrix, tagged so");
    app.add_option("--audio-chunk-seconds", options.audioChunkSeconds, "audio in chunks of this many seconds")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--audio-cut-bytes", options.audioCutBytes, "compressed audio starts this many bytes into its first frame")
        ->check(CLI::NonNegativeNumber);
    // No range check here: a negative lead is passed on to the writer.
    app.add_option("--audio-lead", options.audioLeadSeconds, "audio chunks this many seconds ahead of the video in movi");
    app.add_flag("--audio-unflagged", options.audioIndexUnflagged, "idx1 audio entries without the keyframe flag");
    app.add_option("--audio-start", options.audioStart, "the audio strh's dwStart")->check(CLI::NonNegativeNumber);
    app.add_option("--audio-trim-bytes", options.audioTrimBytes, "compressed audio's last chunk this many bytes shorter")
        ->check(CLI::NonNegativeNumber);
    // On a parse error, and for --help, this macro prints the message and returns from main with
    // CLI11's exit code, so nothing below runs.
    CLI11_PARSE(app, argc, argv);

    if (!avigen::parseVideo(video, options.video)) {
        std::fprintf(stderr, "halvorn-avigen: unknown video codec '%s'\n", video.c_str());
        return 2;
    }
    if (!avigen::parseAudio(audio, options.audio)) {
        std::fprintf(stderr, "halvorn-avigen: unknown audio codec '%s'\n", audio.c_str());
        return 2;
    }
    // With no --size the parser is not called, and width and height keep the values ClipOptions
    // gave them.
    if (!size.empty() && !parseSize(size, options.width, options.height)) {
        std::fprintf(stderr, "halvorn-avigen: --size wants WxH, got '%s'\n", size.c_str());
        return 2;
    }
    if (!rate.empty() && !parseRate(rate, options.rateNum, options.rateDen)) {
        std::fprintf(stderr, "halvorn-avigen: --rate wants N or N/D, got '%s'\n", rate.c_str());
        return 2;
    }

    // Set before writeClip; the level holds for the whole process, and errors still reach stderr.
    av_log_set_level(AV_LOG_ERROR);  // the encoders' banners are noise here
    // An empty string is success; otherwise it holds the message to print.
    if (const std::string error = avigen::writeClip(out, options); !error.empty()) {
        std::fprintf(stderr, "halvorn-avigen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
