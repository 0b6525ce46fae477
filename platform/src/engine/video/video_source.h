// The primary video stream of one AVI file, decoded frame-exactly with FFmpeg: the video room's
// contract, all the COM objects see of it.
//
// Frame n is the picture on display at n x the stream's exact frame duration (scale/rate, the
// demuxer's time base, in which a packet's dts is its chunk index). Decoded pictures are numbered
// by best_effort_timestamp - has_b_frames (the previous number + 1 for pictures drained without
// one), never by counting packets: that holds for B-frame codecs and for frame threading. A gap in
// the numbers is a dropped (empty) chunk and shows the picture before it; slots before the first
// picture show the first one. Where the packets end before the last chunk the keyframe table
// knows to hold data (the file cut short since it was learned), the frames past the last picture
// are refused instead: nothing tells which of them were empty.
//
// What the source knows about its stream is the file's facts, learned once for every graph of the
// file; a source that is never asked for a frame (a probe) reads nothing. How a request is served
// (what is at hand, decoding ahead, seeking, the decoders) is video_source_impl.h's.
//
// Threading: one thread at a time calls a source (not always the same one). The workers that
// decode ahead of a play are the source's own: any request other than the one they expect stops
// them first, and the destructor waits for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace platform_impl {

class VideoSource {
public:
    // Puts rows (pitch x height bytes and the converter's slack, a picture decoded ahead) in the
    // place of the destination's storage, handing back the storage it had; false when the
    // destination cannot (it is then written as usual).
    using SwapRows = std::function<bool(std::vector<std::uint8_t>& rows)>;

    // VFW_E_NOT_CONNECTED when the file has no video stream FFmpeg has a decoder for; E_OUTOFMEMORY;
    // VFW_E_INVALID_FILE_FORMAT when the container cannot be read. The decoder itself is opened by
    // the first render(), which answers its failure.
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept;
    // The first render() answers a failure to open the demuxer (E_FAIL when the file could not be
    // held open and has been replaced since).

    int width() const noexcept;
    int height() const noexcept;
    std::int64_t frameCount() const noexcept;
    // 10^7 x scale / rate, rounded to nearest.
    REFERENCE_TIME avgTimePerFrame() const noexcept;
    // frameCount() x the exact frame duration, in 100 ns.
    REFERENCE_TIME duration() const noexcept;
    // The start of frame n as the platform reports it in sample times: n x the exact frame
    // duration (10^7 x scale / rate), truncated to 100 ns.
    REFERENCE_TIME frameStart(std::int64_t n) const noexcept;
    // The frame on display at t (>= 0): the n whose exact interval [n x duration,
    // (n + 1) x duration) holds t. Where n x duration has a fraction, t = frameStart(n) still
    // lies in frame n - 1 (measured under Wine: Seek(333 333) at 30 fps gives frame 0). Not
    // clamped to the stream.
    std::int64_t frameAt(REFERENCE_TIME t) const noexcept;
    // Decodes frame n (0 <= n < frameCount()) and writes it as width() x height() BGR24 rows,
    // pitch bytes apart, into dst. MS_S_ENDOFSTREAM for n outside the stream; a negative status
    // when decoding fails (the next call goes on from there), HRESULT_FROM_WIN32(ERROR_HANDLE_EOF)
    // when the file no longer holds n's data (cut short while open). swap, when given, may put a picture
    // decoded ahead in the place of the storage dst is the whole of, instead of a copy.
    HRESULT render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const SwapRows& swap = {}) noexcept;

    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

private:
    class Impl;  // video_source_impl.h
    explicit VideoSource(std::unique_ptr<Impl> impl) noexcept;

    std::unique_ptr<Impl> impl_;
};

}  // namespace platform_impl
