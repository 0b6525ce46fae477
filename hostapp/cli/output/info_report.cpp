/*
 * Gathers what the plugin reports about a file and what the file's own AVI header says, then
 * renders both as JSON or text. inspectFile fills an InfoOutcome, and infoJson and infoText only
 * read it. A non-empty refusal marks a failed inspection, and both renderers then print just the
 * error. The header is optional, so values taken from it are left out or replaced when it could
 * not be read.
 */
#include "hostapp/cli/output/info_report.h"

#include <fmt/format.h>

#include <cmath>

#include "hostapp/cli/diagnosis/codec_names.h"

namespace halvorn::cli {
namespace {

// Null when there is no header or the index is negative, which stands for no stream. An index past
// the last stream is not caught, so indices must come from the same header.
const AviStream* streamAt(const InfoOutcome& o, int index)
{
    return o.header && index >= 0 ? &o.header->streams[static_cast<std::size_t>(index)] : nullptr;
}

// The display and sample aspect ratios, from the stream's 'vprp'; invalid when it has none.
Fraction displayAspect(const AviStream& s) { return s.frameAspect.reduced(); }
// Pixel shape is the picture's shape times height over width: 16:9 at 720x576 gives 9216/6480,
// reduced to 64:45. A missing aspect or a zero size gives an invalid fraction, which callers test
// before printing.
Fraction sampleAspect(const AviStream& s)
{
    const Fraction dar = displayAspect(s);
    return dar.valid() && s.width > 0 && s.height > 0 ? Fraction{dar.num * s.height, dar.den * s.width}.reduced() : Fraction{};
}

// ffprobe's sample_fmt for PCM.
std::string sampleFormat(const AviStream& s)
{
    const std::string codec = codecName(s);
    if (codec == "pcm_u8") return "u8";
    if (codec == "pcm_s16le") return "s16";
    // FFmpeg has no packed 24-bit sample format and decodes such audio into 32-bit samples, hence
    // s32 for both.
    if (codec == "pcm_s24le" || codec == "pcm_s32le") return "s32";
    if (codec == "pcm_f32le") return "flt";
    if (codec == "pcm_f64le") return "dbl";
    return "";
}

// Zero means nothing to show, and callers then drop the field. The product is widened first;
// 192000 bytes per second become 1536000 bits.
std::int64_t bitRate(const AviStream& s) { return s.type == "audio" ? std::int64_t{s.avgBytesPerSec} * 8 : 0; }

// The video's seconds from the file's exact rate when the host read it, else from the host's pair.
double videoSeconds(const InfoOutcome& o)
{
    const AviStream* v = streamAt(o, o.imported.video);
    // 300 frames at 30000/1001 last 10.01 s. The frame count is the host's in both cases; only the
    // rate differs.
    return v != nullptr && v->frameRate().valid() ? double(o.video.frames()) / v->frameRate().value() : o.video.seconds();
}

nlohmann::ordered_json streamJson(const AviStream& s)
{
    // The ordered type keeps keys in the order they are added, so moving an assignment moves the
    // field in the output.
    nlohmann::ordered_json j = {{"index", s.index},
                                {"codec_type", s.type},
                                {"codec_name", codecName(s)},
                                {"codec_tag_string", codecTagString(s.codecTag())},
                                {"codec_tag", fmt::format("0x{:04x}", s.codecTag())}};
    if (s.type == "video") {
        j["width"] = s.width;
        j["height"] = s.height;
        if (const std::string pix = pixelFormat(s); !pix.empty()) j["pix_fmt"] = pix;
        if (sampleAspect(s).valid()) {
            j["sample_aspect_ratio"] = sampleAspect(s).text(':');
            j["display_aspect_ratio"] = displayAspect(s).text(':');
        }
        j["r_frame_rate"] = s.frameRate().text();
        j["nb_frames"] = s.length;
    }
    if (s.type == "audio") {
        if (const std::string format = sampleFormat(s); !format.empty()) j["sample_fmt"] = format;
        j["sample_rate"] = s.samplesPerSec;
        j["channels"] = s.channels;
        j["bits_per_sample"] = s.bitsPerSample;
    }
    // The time base is the rate turned over: scale 1001 and rate 30000 give 1001/30000 of a second
    // per unit.
    j["time_base"] = Fraction{s.scale, s.rate}.reduced().text();
    j["duration"] = s.seconds();
    if (bitRate(s) > 0) j["bit_rate"] = bitRate(s);
    if (!s.name.empty()) j["tags"] = {{"title", s.name}};
    return j;
}

std::string streamLine(const AviStream& s, const ImportedStreams& imported)
{
    std::string line = fmt::format("  stream {}: {}, {} ({})", s.index, s.type, codecName(s), codecTagString(s.codecTag()));
    if (s.type == "video") {
        line += fmt::format(", {}x{}", s.width, s.height);
        if (const std::string pix = pixelFormat(s); !pix.empty()) line += ", " + pix;
        if (displayAspect(s).valid()) line += fmt::format(", aspect {} (pixels {})", displayAspect(s).text(':'), sampleAspect(s).text(':'));
        line += fmt::format(", {} fps, {} frames", s.frameRate().text(), s.length);
    } else if (s.type == "audio") {
        line += fmt::format(", {} Hz, {} channel{}", s.samplesPerSec, s.channels, s.channels == 1 ? "" : "s");
        if (s.bitsPerSample > 0) line += fmt::format(", {}-bit", s.bitsPerSample);
    }
    if (bitRate(s) > 0) line += fmt::format(", {} kb/s", bitRate(s) / 1000);
    line += fmt::format(", {:.3f} s", s.seconds());
    if (!s.name.empty()) line += fmt::format(", \"{}\"", s.name);
    // A stream type that is not imported has index -1 in the outcome, which matches no stream
    // numbered from 0.
    const bool takes = s.index == imported.video || s.index == imported.audio;
    return line + (takes ? "  [imported]\n" : "  [not imported]\n");
}

// One line on what of the audio stream the import leaves out or makes up.
std::string audioLengthLine(const InfoOutcome& o)
{
    const AviStream* a = streamAt(o, o.imported.audio);
    // With no stream, or a rate of zero, there is no stream length to compare with.
    if (a == nullptr || a->rate == 0) return "";
    const double inFile = a->seconds();
    const double imported = o.audio.seconds();
    // Lengths that differ by up to one sample count as equal, about 0.0000208 s at 48000 Hz; the
    // tiny extra absorbs floating-point rounding. Without a sample rate the limit is a
    // millisecond.
    const double tolerance = o.audio.sampleRate > 0 ? 1.0 / o.audio.sampleRate + 1e-9 : 1e-3;
    if (std::fabs(inFile - imported) <= tolerance) return fmt::format("  audio: the stream holds {:.3f} s, all of it imported\n", inFile);
    // The near-equal case is already gone, so one side is clearly longer. A stream of 10.5 s with
    // 10 s imported reports 0.5 s left out; 9.5 s in the stream reports 0.5 s of silence.
    if (inFile > imported)
        return fmt::format("  audio: the stream holds {:.3f} s; its last {:.3f} s, past the video's end, are not imported\n", inFile,
                           inFile - imported);
    return fmt::format("  audio: the stream holds {:.3f} s; the last {:.3f} s imported are silence\n", inFile, imported - inFile);
}

}  // namespace

InfoOutcome inspectFile(const Plugin& plugin, const std::string& path)
{
    InfoOutcome outcome;
    outcome.file = path;
    // Stays open until the function returns, on the early returns as well, and is closed by its
    // destructor.
    OpenFile file(plugin, path);
    if (!file.isOpen()) {
        // The call can report success and still leave no open file; the outcome then carries a
        // memory error, so that a failure is not shown with a success code.
        outcome.result = file.openResult() != resNoError ? file.openResult() : resMemoryError;
        outcome.refusal = file.openRefusal();
        return outcome;
    }
    FileInfoRecord info{};
    outcome.result = file.getInfo(&info);
    if (outcome.result != resNoError) {
        outcome.refusal = fmt::format("selGetInfo refused: {}", resultText(outcome.result));
        return outcome;
    }
    outcome.hasVideo = info.hasVideo != 0;
    outcome.hasAudio = info.hasAudio != 0;
    outcome.video = videoFacts(info);
    outcome.audio = audioFacts(info);
    // Read straight from the path, apart from the plugin. When this fails the outcome is still
    // valid, with the plugin's facts alone.
    outcome.header = readAviHeader(path);
    if (outcome.header) outcome.imported = importedStreams(*outcome.header);
    // The plugin has the last word: if it reports no video, the stream chosen from the header is
    // dropped, so it is neither marked as imported nor used for rates. The same goes for audio
    // below.
    if (!outcome.hasVideo) outcome.imported.video = -1;
    if (!outcome.hasAudio) outcome.imported.audio = -1;
    return outcome;
}

nlohmann::ordered_json infoJson(const InfoOutcome& o)
{
    const char* name = resultName(o.result);
    // resultName can return null for a code it does not know, and a null pointer must not reach
    // the JSON string.
    nlohmann::ordered_json out = {{"file", o.file}, {"result", o.result}, {"result_name", name != nullptr ? name : "unknown"}};
    if (!o.refusal.empty()) {
        out["error"] = {{"code", o.result}, {"string", o.refusal}};
        return out;
    }
    if (o.header) {
        // Created before the loop so that a header without streams gives an empty list instead of
        // no key at all.
        out["streams"] = nlohmann::ordered_json::array();
        for (const AviStream& s : o.header->streams) out["streams"].push_back(streamJson(s));
    }
    if (o.hasVideo) {
        nlohmann::ordered_json v;
        if (o.imported.video >= 0) v["stream_index"] = o.imported.video;
        v["width"] = o.video.width;
        v["height"] = o.video.height;
        // Fields that depend on the header appear only if the stream was found; the host's own
        // numbers are there whenever the plugin reports video.
        if (const AviStream* s = streamAt(o, o.imported.video)) v["r_frame_rate"] = s->frameRate().text();
        v["nb_frames"] = o.video.frames();
        v["duration"] = videoSeconds(o);
        v["host_rate"] = o.video.rate;
        v["host_scale"] = o.video.scale;
        v["host_fps"] = o.video.fps();
        v["duration_units"] = o.video.duration;
        out["video"] = v;
    }
    if (o.hasAudio) {
        nlohmann::ordered_json a;
        if (o.imported.audio >= 0) a["stream_index"] = o.imported.audio;
        a["channels"] = o.audio.channels;
        // Rounded to a whole number here, while host_sample_rate below keeps the value exactly as
        // the plugin gave it.
        a["sample_rate"] = std::lround(o.audio.sampleRate);
        a["sample_type"] = sampleTypeName(o.audio.sampleType);
        a["nb_samples"] = o.audio.length;
        a["duration"] = o.audio.seconds();
        if (const AviStream* s = streamAt(o, o.imported.audio)) a["stream_duration"] = s->seconds();
        a["host_sample_rate"] = o.audio.sampleRate;
        out["audio"] = a;
    }
    return out;
}

std::string infoText(const InfoOutcome& o)
{
    if (!o.refusal.empty()) return fmt::format("{}: {}\n", o.file, o.refusal);
    std::string text = fmt::format("{}:\n", o.file);
    if (o.header) {
        for (const AviStream& s : o.header->streams) text += streamLine(s, o.imported);
        // Damage noted in the header does not stop the report; the streams that were read are
        // listed first.
        if (!o.header->damage.empty()) text += fmt::format("  header: {}\n", o.header->damage);
    }
    if (o.hasVideo) {
        // Null without a header, in which case the file's rate prints as unknown and videoSeconds
        // falls back to the host's rate.
        const AviStream* s = streamAt(o, o.imported.video);
        text += fmt::format("  video: {}x{}, {} fps in the file (the host's {}/{} = {:.3f} fps), {} frames, {:.3f} s ({} units)\n",
                            o.video.width, o.video.height, s != nullptr ? s->frameRate().text() : "unknown", o.video.rate,
                            o.video.scale, o.video.fps(), o.video.frames(), videoSeconds(o), o.video.duration);
    }
    if (o.hasAudio) {
        text += fmt::format("  audio: {} channel{}, {} Hz, {}, {} frames, {:.3f} s\n", o.audio.channels,
                            o.audio.channels == 1 ? "" : "s", o.audio.sampleRate, sampleTypeName(o.audio.sampleType),
                            o.audio.length, o.audio.seconds());
        text += audioLengthLine(o);
    }
    if (!o.hasVideo && !o.hasAudio) text += "  neither video nor audio\n";
    return text;
}

}  // namespace halvorn::cli
