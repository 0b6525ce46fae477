// Where the video source's decoding stands: one place for the seeks, the frame cache and the
// decoder policy to read and change.
//
// - sent: the packets read since the last demuxer seek (their chunks, where the run landed, whether
//   the side-by-side workers read on past what is known here);
// - out: the pictures the decoder gave out since then (the one delivered last, the one decoded
//   beyond it, the last number given, whether the decoder answered EOF);
// - skipping: which packets of the run were decoded without their non-reference pictures, and
//   from which number on the pictures' numbers hold again;
// - decoder: which decoder decodes (none until the first frame is asked for, frame threads for
//   inter codecs and for playing intra ones, low latency for the seeks of intra codecs).
// afterSeek() is the state right after a demuxer seek to a chunk.
#pragma once

#include <cstdint>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

enum class DecoderKind { none, frameThreads, lowLatency };

struct DecodeState {
    // sent
    std::int64_t lastPacketChunk = -1;
    std::int64_t landingChunk = -1;  // first packet read after the last seek
    std::int64_t packetsSinceSeek = 0;
    std::int64_t seekKeyframe = 0;   // the keyframe chunk the last seek asked for
    bool readAhead = false;          // packets were read past the pictures known here: decoding on seeks

    // out
    FramePtr shown;  // the picture delivered last, on display from shownIndex
    std::int64_t shownIndex = -1;
    FramePtr ahead;  // decoded beyond the last request
    std::int64_t aheadIndex = -1;
    bool decoderEnded = false;  // the decoder answered EOF
    std::int64_t lastNumber = -1;
    std::int64_t picturesSinceSeek = 0;
    std::int64_t lastCached = -1;  // the last picture of this run given to the frame cache
    bool runWhole = false;         // an intra picture has come out since the seek

    // skipping (a seek's way to its target): packets before chunk skipBefore go to the decoder
    // without their non-reference pictures (-1: none); a skipped picture shifts what the decoder
    // gives out next, so the numbers of pictures below trustedFrom may be too high, and those
    // pictures are neither cached nor delivered.
    std::int64_t skipBefore = -1;
    std::int64_t trustedFrom = 0;

    // decoder
    DecoderKind kind = DecoderKind::none;

    void afterSeek(std::int64_t chunk) noexcept
    {
        lastPacketChunk = chunk - 1;
        landingChunk = -1;
        packetsSinceSeek = 0;
        seekKeyframe = chunk;
        readAhead = false;
        shown.reset();
        shownIndex = -1;
        ahead.reset();
        aheadIndex = -1;
        decoderEnded = false;
        lastNumber = -1;
        picturesSinceSeek = 0;
        lastCached = -1;
        runWhole = chunk <= 0;  // from the head nothing is missing
        skipBefore = -1;
        trustedFrom = 0;
    }
};

}  // namespace platform_impl
