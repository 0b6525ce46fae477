// The primary video stream of one AVI file, decoded frame-exactly with FFmpeg.
//
// Frame n is the picture on display at n x the stream's exact frame duration (scale/rate, the
// demuxer's time base, in which a packet's dts is its chunk index). Decoded pictures are numbered
// by best_effort_timestamp - has_b_frames (the previous number + 1 for pictures drained without
// one), never by counting packets: that holds for B-frame codecs and for frame threading. A gap in
// the numbers is a dropped (empty) chunk and shows the picture before it; slots before the first
// picture show the first one.
//
// render(n) keeps the picture it delivered and the one decoded beyond it:
//   - n already covered (the same index, or a dropped slot after it): no decoding;
//   - n ahead and no keyframe beyond what has been fed: decode forward (consecutive frames never
//     seek);
//   - otherwise seek: BACKWARD to the last keyframe chunk at or before n, flush the decoder,
//     decode forward; when the first picture is already past n the landing point is unknown, so
//     seek again before the landing chunk. When the stream ends short of n after a seek whose
//     decoder dropped pictures (references before an open-GOP I-frame), seek further back too.
//     The keyframe table is built once (FrameTable).
// MPEG-4 Part 2 always goes through mpeg4_unpack_bframes, which makes packed and unpacked
// bitstreams alike. At the end of the packets the decoder is drained of its last pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "decode_loop.h"
#include "ffmpeg_util.h"
#include "frame_converter.h"
#include "frame_table.h"

namespace platform_impl {

class VideoSource {
public:
    // VFW_E_NOT_CONNECTED when the file has no video stream FFmpeg can decode; E_OUTOFMEMORY;
    // VFW_E_INVALID_FILE_FORMAT when the container cannot be read.
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept;

    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    std::int64_t frameCount() const noexcept { return table_.frameCount(); }
    // 10^7 x scale / rate, rounded to nearest.
    REFERENCE_TIME avgTimePerFrame() const noexcept;
    // frameCount() x the exact frame duration, in 100 ns.
    REFERENCE_TIME duration() const noexcept;
    // The platform's start of frame n: n x the exact frame duration (10^7 x scale / rate),
    // truncated to 100 ns. Frame n is on display over [frameStart(n), frameStart(n + 1)).
    REFERENCE_TIME frameStart(std::int64_t n) const noexcept;
    // The frame on display at t (>= 0): the n whose interval holds t. Not clamped to the stream.
    std::int64_t frameAt(REFERENCE_TIME t) const noexcept;
    // Decodes frame n (0 <= n < frameCount()) and writes it as width() x height() BGR24 rows,
    // pitch bytes apart, into dst. MS_S_ENDOFSTREAM for n outside the stream; a negative status
    // when decoding fails (the next call goes on from there).
    HRESULT render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept;

private:
    VideoSource() = default;
    HRESULT pictureFor(std::int64_t n) noexcept;
    bool covers(std::int64_t n) const noexcept;
    bool needsSeek(std::int64_t n) const noexcept;
    // Seeks for n, first to the keyframe at or before chunk target.
    HRESULT seekTo(std::int64_t n, std::int64_t target) noexcept;
    bool picturesLost() const noexcept;
    bool endedShortAfterLoss(std::int64_t n) const noexcept;
    HRESULT seekDemuxer(std::int64_t chunk) noexcept;
    HRESULT decodeForwardTo(std::int64_t n) noexcept;
    HRESULT decodeNext(FramePtr& frame, std::int64_t& index) noexcept;
    // Keeps where the packets read since the last seek came from.
    void notePacket(const AVPacket& packet) noexcept;
    std::int64_t numberOf(const AVFrame& frame) noexcept;

    FormatContextPtr format_;
    DecodeLoop loop_;  // owns the decoder and, for MPEG-4 Part 2, the unpacking filter
    FrameTable table_;
    FrameConverter converter_;
    int stream_ = -1;
    int width_ = 0, height_ = 0;
    AVRational timeBase_{1, 25};

    FramePtr shown_;  // the picture delivered last, on display from shownIndex_
    std::int64_t shownIndex_ = -1;
    FramePtr ahead_;  // decoded beyond the last request
    std::int64_t aheadIndex_ = -1;
    bool decoderEnded_ = false;  // the decoder answered EOF
    std::int64_t lastNumber_ = -1;
    std::int64_t lastPacketChunk_ = -1;
    std::int64_t landingChunk_ = -1;  // first packet read after the last seek
    std::int64_t packetsSinceSeek_ = 0;
    std::int64_t picturesSinceSeek_ = 0;
};

}  // namespace platform_impl
