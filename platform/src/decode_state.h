// Where the video source's decoding stands: one place for the seeks, the frame cache and the
// decoder policy to read and change.
//
// - sent: the packets read since the last demuxer seek (their chunks, where the run landed, whether
//   the side-by-side workers read on past what is known here);
// - out: the pictures the decoder gave out since then (the one delivered last, the one decoded
//   beyond it, the last number given, whether the decoder answered EOF);
// - decoder: which decoder decodes (none until the first frame is asked for, frame threads for
//   inter codecs and for playing intra ones, low latency for the seeks of intra codecs).
// afterSeek() is the state right after a demuxer seek to a chunk.
#pragma once

#include <cstdint>

#include "ffmpeg_util.h"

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
    }
};

}  // namespace platform_impl
