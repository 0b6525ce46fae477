// The comparison. The sequential pass holds every frame against FFmpeg's picture; the later
// orders, each in a fresh open, hold a frame against it again only where the plug-in's pixels
// differ from what it delivered in sequence, so that FFmpeg decodes the file once when the
// plug-in is consistent.
#include "hostapp/cli/checks/compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <map>

#include "hostapp/cli/checks/ffmpeg_decode.h"
#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/output/progress.h"
#include "hostapp/cli/plugin/audio_reader.h"
#include "hostapp/cli/plugin/frame_request.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {
namespace {

// A frame fails from a difference of 3 up: 2 still passes and is reported as a difference only.
constexpr int kTolerance = 2;  // per channel, as the ffmpeg command's conversion may round otherwise
// Counted in frames, not samples or bytes: the step of the plug-in's import, and of reading
// FFmpeg's decode on past the reported length.
constexpr std::uint32_t kAudioChunk = 65536;

// The largest difference of a delivered BGRA picture from FFmpeg's BGRA one, alpha aside.
int pictureDifference(const HostRaster& raster, const std::uint8_t* reference, std::ptrdiff_t pitch)
{
    int worst = 0;
    for (int y = 0; y < raster.height(); ++y) {
        const std::uint8_t* got = raster.topDownRow(y);
        const std::uint8_t* want = reference + y * pitch;
        for (int x = 0; x < raster.width(); ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[4 * x + c]) - int(want[4 * x + c])));
    }
    return worst;
}

// What is kept of a frame from the first pass, so that a later pass with the same pixels takes
// over the verdict without asking FFmpeg again.
struct FrameResult {
    int difference = 0;
    // FFmpeg's picture number in output order, which differs from the frame number where a picture
    // fills several slots.
    std::int64_t picture = -1;
};

// A frame singled out for the report: the largest difference, or the first one of some kind. A
// frame of -1 means that none has been found yet, which the code tests instead of the difference.
struct Worst {
    int difference = 0;
    std::int64_t frame = -1, picture = -1;
    // Points at a string literal from the pass table, so copies of this struct may outlive the
    // passes.
    const char* order = "";
};

// One order's requests, each order in a file opened for it alone in a plug-in session of its own,
// so that no picture decoded for another order can serve it.
struct Pass {
    // Written into the messages as it stands, so it has to read well after "frame 12".
    const char* order;
    std::vector<std::int64_t> frames;
    std::int64_t beyond = 0;  // frames beyond the tolerance
    Worst worst;
};

// Gives, for instance, "in sequence: 0 of 10 beyond 2, in random order: 1 of 10 beyond 2 (worst 5
// at frame 3)". The worst frame is named only for an order that has failing frames; smaller
// differences stay out of it.
std::string passSummary(const std::vector<Pass>& passes)
{
    std::string summary;
    for (const Pass& pass : passes)
        summary += fmt::format("{}{}: {} of {} beyond {}", summary.empty() ? "" : ", ", pass.order, pass.beyond,
                               pass.frames.size(), kTolerance) +
                   (pass.beyond > 0 ? fmt::format(" (worst {} at frame {})", pass.worst.difference, pass.worst.frame) : "");
    return summary;
}

// Runs the three orders over the same set of frames and folds them into one verdict. A refusal, a
// missing reference picture or a size mismatch ends the comparison at once, while a frame beyond
// the tolerance is counted and the passes go on, so that the report covers each order in full.
CompareVerdict compareVideo(const Plugin& plugin, const std::string& path, const VideoFacts& video, const CompareOptions& options)
{
    const std::int64_t frames = addressableFrames(video);
    std::vector<std::int64_t> random = shuffledFrames(frames, options.seed);
    // The cut comes before the sort, so all orders share one set. If the shuffle begins 5, 2, 7
    // and two frames are asked for, random is 5, 2, the sequence 2, 5 and backward 5, 2. Sorting
    // first would pick the opening frames of the file instead.
    if (options.frames >= 0 && options.frames < frames) random.resize(static_cast<std::size_t>(options.frames));
    std::vector<std::int64_t> sequence = random;
    std::sort(sequence.begin(), sequence.end());
    // The sequence has to stay first: it fills the results that the other orders look up, and it
    // lets the reference decode straight forward.
    std::vector<Pass> passes = {{"in sequence", sequence, 0, {}},
                                {"in random order", random, 0, {}},
                                {"backward", std::vector<std::int64_t>(sequence.rbegin(), sequence.rend()), 0, {}}};

    HostRaster raster(video.width, video.height);
    if (raster.handle() == nullptr) return {"video", false, fmt::format("no raster of {}x{}", video.width, video.height)};
    // Shared by all passes, unlike the plug-in's file. A step back to an earlier slot makes it
    // start its decode again, which is why matching frames avoid it.
    ReferencePictures reference(path);
    std::map<std::int64_t, std::pair<std::uint64_t, FrameResult>> delivered;  // by frame, from the sequence
    Worst worst, firstDiffering, firstBeyond;

    for (Pass& pass : passes) {
        // Declared before the file, so the file is destroyed first and the session outlives it.
        const PluginSession session(plugin);
        const OpenFile file(plugin, path);
        if (!session.started() || !file.isOpen())
            return {"video", false, fmt::format("{}: the file could not be opened again", pass.order)};
        ProgressBar progress(fmt::format("frames {}", pass.order).c_str(), std::ssize(pass.frames));
        std::int64_t done = 0;
        for (const std::int64_t n : pass.frames) {
            if (const std::int32_t result = requestFrame(plugin, file, video, n, raster); result != resNoError)
                return {"video", false, fmt::format("frame {} {}: selGetFrame refused: {}", n, pass.order, resultText(result))};
            const std::uint64_t hash = hashPixels(raster);
            FrameResult frame;
            // In the first pass nothing is found here, so each frame goes to FFmpeg. Later, an
            // equal hash means the pixels were already judged; a different one leads to a new
            // comparison, and the frame may still pass if it is within the tolerance.
            if (const auto seen = delivered.find(n); seen != delivered.end() && seen->second.first == hash) {
                frame = seen->second.second;
            } else {
                const std::uint8_t* picture = reference.pictureAt(n);
                if (picture == nullptr)
                    return {"video", false,
                            fmt::format("FFmpeg: {}", reference.error().empty() ? "the stream has no picture" : reference.error())};
                // Checked before the difference is taken, as that walks the reference by the
                // raster's width and height and would read outside a smaller picture.
                if (reference.width() != video.width || reference.height() != video.height)
                    return {"video", false,
                            fmt::format("FFmpeg's pictures are {}x{}, the plug-in reports {}x{}", reference.width(), reference.height(),
                                        video.width, video.height)};
                // The picture number belongs to the picture that pictureAt has just chosen, so it
                // is read after that call.
                frame = {pictureDifference(raster, picture, reference.pitch()), reference.pictureNumber()};
                // Compared by address, which works because the loop holds a reference into the
                // vector. Later passes do not overwrite the entry, so they are all measured
                // against the sequential delivery.
                if (&pass == &passes.front()) delivered[n] = {hash, frame};
            }
            const Worst here{frame.difference, n, frame.picture, pass.order};
            // The strict comparison keeps the earliest of equals: differences 1, 3, 3 report the
            // frame of the first 3.
            if (frame.difference > worst.difference) worst = here;
            if (frame.difference > pass.worst.difference) pass.worst = here;
            // A difference of 1 or 2 is noted here without failing, so that a passing verdict can
            // still say where the pixels first departed from FFmpeg's.
            if (frame.difference > 0 && firstDiffering.frame < 0) firstDiffering = here;
            if (frame.difference > kTolerance) {
                ++pass.beyond;
                if (firstBeyond.frame < 0) firstBeyond = here;
            }
            progress.update(++done);
        }
    }
    const std::string counted = options.frames >= 0 && options.frames < frames
                                    ? fmt::format("{} of {} frames (chosen by seed {})", sequence.size(), frames, options.seed)
                                    : fmt::format("{} frames", frames);
    // The passes decide by this one marker: it is set exactly when some frame in some order was
    // beyond the tolerance.
    if (firstBeyond.frame >= 0)
        return {"video", false,
                fmt::format("{} in sequence, random order (seed {}) and backward: worst difference {} per channel (frame {} {}); "
                            "first beyond {}: frame {} {} against FFmpeg's picture {}; each order in a fresh open, {}",
                            counted, options.seed, worst.difference, worst.frame, worst.order, kTolerance, firstBeyond.frame,
                            firstBeyond.order, firstBeyond.picture, passSummary(passes))};
    return {"video", true,
            fmt::format("{} in sequence, random order (seed {}) and backward: worst difference {} per channel{}; each order in a "
                                    "fresh open",
                        counted, options.seed, worst.difference,
                        firstDiffering.frame < 0 ? ""
                                                 : fmt::format(", first at frame {} {}", firstDiffering.frame, firstDiffering.order))};
}

// The audio imported in order to the reported length, then FFmpeg's decode read on to its end:
// samples it has past the length are lost to the host, and silence the plug-in pads after
// FFmpeg's end was never in the file. Where the file has video, the length follows the video's
// duration, and both are told but fail nothing.
CompareVerdict compareAudio(const Plugin& plugin, const OpenFile& file, const std::string& path, const AudioFacts& audio,
                            bool lengthFromVideo)
{
    ReferenceAudio reference(path);
    if (!reference.error().empty()) return {"audio", false, fmt::format("FFmpeg: {}", reference.error())};
    // Both sides are interleaved or indexed by this one count below, so unequal counts could not
    // be paired sample by sample.
    if (reference.channels() != audio.channels)
        return {"audio", false, fmt::format("FFmpeg decodes {} channels, the plug-in reports {}", reference.channels(), audio.channels)};
    AudioReader reader(plugin, file, audio, kAudioChunk);
    const auto channels = static_cast<std::size_t>(audio.channels);
    // An ffmpegEnd of -1 means that FFmpeg has not run short so far.
    std::int64_t differing = 0, ffmpegEnd = -1;
    float worst = 0.0f;
    std::string first;
    while (reader.next()) {
        const std::vector<float> run = reference.read(reader.frames());
        const std::size_t available = run.size() / channels;
        // Only the first short run sets the end. With a chunk starting at frame 65536 and 1000
        // frames available, it is 66536; later chunks get empty runs and must not move it.
        if (available < reader.frames() && ffmpegEnd < 0) ffmpegEnd = reader.position() + static_cast<std::int64_t>(available);
        for (std::uint32_t i = 0; i < reader.frames(); ++i)
            for (std::size_t c = 0; c < channels; ++c) {
                const float want = i < available ? run[i * channels + c] : 0.0f;  // silence after FFmpeg's end
                const float got = reader.channel(static_cast<int>(c))[i];
                // Compared as bits, so 0.0 and -0.0 count as different although their difference
                // is 0, and a NaN equals one with the same bits.
                if (std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(want)) continue;
                // A NaN would get lost in std::max, so one from the plug-in counts as infinitely
                // far off.
                const float difference = std::isnan(got) ? INFINITY : std::fabs(got - want);
                worst = std::max(worst, difference);
                if (differing++ == 0)
                    first = fmt::format("frame {} channel {} ({} instead of {})", reader.position() + i, c + 1, got, want);
            }
    }
    if (reader.result() != resNoError)
        return {"audio", false, fmt::format("at frame {}: selImportAudio refused: {}", reader.position(), resultText(reader.result()))};
    std::int64_t past = 0;
    // Needed only if FFmpeg covered each imported frame; once it has run short there is nothing
    // left to read. The run holds interleaved values, so 300 of them in two channels are 150
    // frames.
    if (ffmpegEnd < 0)
        for (std::vector<float> run; !(run = reference.read(kAudioChunk)).empty();) past += std::ssize(run) / audio.channels;
    // A decode that fails midway also returns short runs and looks like an early end. This test
    // comes before the lengths are judged, so that such a failure is told as FFmpeg's error and
    // not as padded silence.
    if (!reference.error().empty()) return {"audio", false, fmt::format("FFmpeg: {}", reference.error())};
    const std::string what = fmt::format("{} frames of {} channel{} against FFmpeg's {} ({})", audio.length, audio.channels,
                                         audio.channels == 1 ? "" : "s", reference.codecName(),
                                         reference.pcm() ? "the file's samples" : "decoded to 16 bits");
    const std::string silence =
        ffmpegEnd >= 0 ? fmt::format(", {} frames of silence padded from frame {} where FFmpeg's audio ends", audio.length - ffmpegEnd,
                                     ffmpegEnd)
                       : "";
    const std::string beyond =
        past > 0 ? fmt::format(", {} frame{} of FFmpeg's audio past the reported length", past, past == 1 ? "" : "s") : "";
    const bool lengthWrong = !lengthFromVideo && (past > 0 || ffmpegEnd >= 0);
    const std::string lengthNote = lengthFromVideo && (past > 0 || ffmpegEnd >= 0) ? " (the length follows the video's duration)" : "";
    if (differing > 0)
        return {"audio", false,
                fmt::format("{}{}{}: {} samples differ, worst difference {:g} ({:g} 16-bit steps), first at {}", what, silence, beyond,
                            differing, worst, worst * 32768.0f, first)};
    if (lengthWrong)
        return {"audio", false, fmt::format("{}{}{}: the length is not the stream's, the samples within it bit-exact", what, silence, beyond)};
    return {"audio", true, fmt::format("{}{}{}{}: bit-exact, worst difference 0", what, silence, beyond, lengthNote)};
}

}  // namespace

// The file opened here serves the information and the audio; the video comparison opens its own
// for each order. A failed video verdict does not keep the audio from being compared.
std::vector<CompareVerdict> compareFile(const Plugin& plugin, const std::string& path, const CompareOptions& options)
{
    OpenFile file(plugin, path);
    if (!file.isOpen()) return {{"open", false, file.openRefusal()}};
    FileInfoRecord info{};
    if (const std::int32_t result = file.getInfo(&info); result != resNoError)
        return {{"open", false, fmt::format("selGetInfo refused: {}", resultText(result))}};
    std::vector<CompareVerdict> verdicts;
    if (info.hasVideo != 0) verdicts.push_back(compareVideo(plugin, path, videoFacts(info), options));
    if (info.hasAudio != 0) verdicts.push_back(compareAudio(plugin, file, path, audioFacts(info), info.hasVideo != 0));
    // The caller therefore gets at least one verdict, and a file with no stream to compare counts
    // as a failure.
    if (verdicts.empty()) verdicts.push_back({"open", false, "the information reports neither video nor audio"});
    return verdicts;
}

}  // namespace halvorn::cli
