// The checks. Frames are compared by a hash of their pixels and audio by a hash of each block of
// its samples, so a long file needs no more memory than a short one.
#include "hostapp/cli/checks/check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/output/progress.h"
#include "hostapp/cli/plugin/audio_reader.h"
#include "hostapp/cli/plugin/frame_request.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {
namespace {

// The outcome of reading frames in one order: a hash per index, or where the plug-in refused.
struct FramePass {
    // Sized to the order's length up front; after a refusal, the frames not reached keep 0, so the
    // hashes are comparable only when refusedAt is negative.
    std::vector<std::uint64_t> hashes;  // by frame index
    // The refused frame's index, not its place in the order; -1 means that every request
    // succeeded.
    std::int64_t refusedAt = -1;
    std::int32_t refusal = resNoError;
};

// The order must hold each index from 0 to its size minus 1 once, because the hashes are stored by
// index in a vector of that size. That is what lets two passes in different orders be compared
// element by element.
FramePass readFrames(const Plugin& plugin, const OpenFile& file, const VideoFacts& video, const std::vector<std::int64_t>& order,
                     const HostRaster& raster, const char* label)
{
    FramePass pass;
    pass.hashes.resize(order.size());
    ProgressBar progress(label, std::ssize(order));
    std::int64_t done = 0;
    for (const std::int64_t index : order) {
        if (const std::int32_t result = requestFrame(plugin, file, video, index, raster); result != resNoError) {
            pass.refusedAt = index;
            pass.refusal = result;
            return pass;
        }
        // The one raster is reused for the next request, so its pixels are hashed before the loop
        // goes on.
        pass.hashes[static_cast<std::size_t>(index)] = hashPixels(raster);
        progress.update(++done);
    }
    return pass;
}

std::string refusalText(const char* order, const FramePass& pass)
{
    return fmt::format("frame {} ({} order): selGetFrame refused: {}", pass.refusedAt, order, resultText(pass.refusal));
}

// Appends the order verdict and then the duration verdict, both drawn from the same sequential
// pass, so the file is not read a third time.
void checkFrames(const Plugin& plugin, const OpenFile& file, const VideoFacts& video, const CheckOptions& options,
                 std::vector<CheckVerdict>* verdicts)
{
    // Can be lower than video.frames(), where later frames have times that do not fit 32 bits; the
    // duration check below reports that case as a failure.
    const std::int64_t frames = addressableFrames(video);
    HostRaster raster(video.width, video.height);
    if (raster.handle() == nullptr) {
        verdicts->push_back({"frames in any order", false, fmt::format("no raster of {}x{}", video.width, video.height)});
        return;
    }
    std::vector<std::int64_t> sequence(static_cast<std::size_t>(frames));
    std::iota(sequence.begin(), sequence.end(), 0);
    const FramePass forward = readFrames(plugin, file, video, sequence, raster, "frames in sequence");
    // Skipped once the sequential pass was refused. The empty pass standing in for it also has
    // refusedAt -1, so forward must be tested first below, before random's hashes are indexed.
    const FramePass random =
        forward.refusedAt < 0 ? readFrames(plugin, file, video, shuffledFrames(frames, options.seed), raster, "frames in random order") : FramePass{};

    CheckVerdict order{"frames in any order", false, ""};
    if (forward.refusedAt >= 0) {
        order.detail = refusalText("sequential", forward);
    } else if (random.refusedAt >= 0) {
        order.detail = refusalText("random", random);
    } else {
        // Filled in ascending order, so the message names the lowest differing indices, eight at
        // most.
        std::vector<std::int64_t> differing;
        for (std::int64_t i = 0; i < frames; ++i)
            if (forward.hashes[static_cast<std::size_t>(i)] != random.hashes[static_cast<std::size_t>(i)]) differing.push_back(i);
        order.passed = differing.empty();
        if (order.passed)
            order.detail = fmt::format("{} frames give the same pixels in sequence and in random order (seed {})", frames, options.seed);
        else
            order.detail = fmt::format("{} of {} frames differ between sequential and random order (seed {}), first: {}",
                                       differing.size(), frames, options.seed,
                                       fmt::join(differing.begin(), differing.begin() + std::min<std::size_t>(differing.size(), 8), ", "));
    }
    verdicts->push_back(order);

    CheckVerdict duration{"duration", false, ""};
    if (forward.refusedAt >= 0) {
        // The sequential pass starts at 0, so the refused index is also the number of frames read:
        // a refusal at 7 means that frames 0 to 6 came back.
        duration.detail = fmt::format("{} frames reported, only {} can be read", video.frames(), forward.refusedAt);
    } else if (frames < video.frames()) {
        duration.detail = fmt::format("{} frames reported, only {} have a frame time that fits 32 bits", video.frames(), frames);
    } else {
        // The frame after the last must not come back as a picture, when its time can be sent at all.
        const bool askable = frames * std::int64_t{video.scale} <= std::numeric_limits<std::int32_t>::max();
        // With scale 1001 and 2145339 frames, the next frame's time would be 2147484339, above the
        // 32-bit maximum of 2147483647. No request is made then, and resReadFailed takes the place
        // of an answer, so the check passes.
        const std::int32_t after = askable ? requestFrame(plugin, file, video, frames, raster) : resReadFailed;
        duration.passed = after != resNoError;
        duration.detail = duration.passed
                              ? fmt::format("{} frames reported ({:.3f} s), all of them read, and frame {} is refused", frames,
                                            video.seconds(), frames)
                              : fmt::format("{} frames reported, but frame {} beyond them is delivered too", frames, frames);
    }
    verdicts->push_back(duration);
}

// FNV-1a 64 of the sample bits of every block of kBlock frames of one channel.
constexpr std::int64_t kBlock = 65536;
using BlockHashes = std::vector<std::vector<std::uint64_t>>;  // [channel][block]

// Hashes by absolute position instead of by request, so passes with different chunk sizes give
// tables of the same shape. After a refusal the table is partial; the caller must look at result
// before using it.
BlockHashes hashAudio(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, std::uint32_t chunk,
                      std::int32_t* result, std::int64_t* refusedAt)
{
    // Rounds up so that a short last block gets its own hash: 65536 frames make one block, 65537
    // make two.
    const auto blocks = static_cast<std::size_t>((audio.length + kBlock - 1) / kBlock);
    BlockHashes hashes(static_cast<std::size_t>(audio.channels), std::vector<std::uint64_t>(blocks, 0xcbf29ce484222325ull));
    AudioReader reader(plugin, file, audio, chunk);
    while (reader.next())
        for (int c = 0; c < audio.channels; ++c) {
            const float* samples = reader.channel(c);
            for (std::uint32_t i = 0; i < reader.frames(); ++i) {
                // A request may straddle two blocks, so the block is chosen per sample: in a chunk
                // starting at 65000, sample 535 still falls in block 0 and sample 536 opens block
                // 1.
                std::uint64_t& hash = hashes[static_cast<std::size_t>(c)][static_cast<std::size_t>((reader.position() + i) / kBlock)];
                // Comparing bits instead of float values tells 0.0 from -0.0 and lets identical
                // NaNs match.
                const std::uint32_t bits = std::bit_cast<std::uint32_t>(samples[i]);
                // Takes the low byte first; the multiplication wraps modulo 2^64, as FNV-1a
                // expects.
                for (int b = 0; b < 4; ++b) hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 0x100000001b3ull;
            }
        }
    *result = reader.result();
    *refusedAt = reader.position();
    return hashes;
}

CheckVerdict checkAudio(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, const CheckOptions& options)
{
    CheckVerdict verdict{"audio in any chunk size", false, ""};
    // Zero channels would leave nothing to compare and pass, and a negative count would become a
    // huge vector size in hashAudio.
    if (audio.channels <= 0) {
        verdict.detail = fmt::format("the information reports {} channels", audio.channels);
        return verdict;
    }
    BlockHashes passes[2];
    for (int p = 0; p < 2; ++p) {
        std::int32_t result = resNoError;
        std::int64_t at = 0;
        passes[p] = hashAudio(plugin, file, audio, options.chunkSizes[p], &result, &at);
        if (result != resNoError) {
            verdict.detail = fmt::format("in requests of {} frames, at frame {}: selImportAudio refused: {}", options.chunkSizes[p], at,
                                         resultText(result));
            return verdict;
        }
    }
    // Both tables take their dimensions from the same audio facts, so the first one's bounds hold
    // for the second.
    for (std::size_t c = 0; c < passes[0].size(); ++c)
        for (std::size_t b = 0; b < passes[0][c].size(); ++b)
            if (passes[0][c][b] != passes[1][c][b]) {
                // Channels are numbered from 1 here, frames from 0. The range is cut at the end of
                // the audio: with 100000 frames, block 1 reads as 65536 to 99999.
                verdict.detail = fmt::format("channel {} differs between requests of {} and {} frames within frames {} to {}", c + 1,
                                             options.chunkSizes[0], options.chunkSizes[1], b * kBlock,
                                             std::min<std::int64_t>((b + 1) * kBlock, audio.length) - 1);
                return verdict;
            }
    verdict.passed = true;
    verdict.detail = fmt::format("{} frames of {} channel{} are the same in requests of {} and of {} frames", audio.length,
                                 audio.channels, audio.channels == 1 ? "" : "s", options.chunkSizes[0], options.chunkSizes[1]);
    return verdict;
}

}  // namespace

// Failing to open or to give information ends the check with a single "open" verdict; otherwise
// the video verdicts come before the audio one.
std::vector<CheckVerdict> checkFile(const Plugin& plugin, const std::string& path, const CheckOptions& options)
{
    std::vector<CheckVerdict> verdicts;
    OpenFile file(plugin, path);
    FileInfoRecord info{};
    if (!file.isOpen()) return {{"open", false, file.openRefusal()}};
    if (const std::int32_t result = file.getInfo(&info); result != resNoError)
        return {{"open", false, fmt::format("selGetInfo refused: {}", resultText(result))}};
    if (info.hasVideo != 0) checkFrames(plugin, file, videoFacts(info), options, &verdicts);
    if (info.hasAudio != 0) verdicts.push_back(checkAudio(plugin, file, audioFacts(info), options));
    // Reached with no verdicts only when both flags are 0, so the caller never gets an empty list,
    // which would look like a file without failures.
    if (verdicts.empty()) verdicts.push_back({"open", false, "the information reports neither video nor audio"});
    return verdicts;
}

}  // namespace halvorn::cli
