// The keyframe table of one video stream, built once per file: the chunk indices (the AVI
// demuxer's dts) of the stream's keyframes, and the stream's frame count.
//
// It comes from the demuxer's index. A file without an index (one entry or none after opening)
// gets its own table from one pass over the packets' key flags, since the demuxer's index after
// such a pass flags every entry as a keyframe. The same pass learns a palettized stream's palette
// changes, which no index lists: such a stream is read through once even where it has an index.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/av/ffmpeg_util.h"
#include "engine/av/palette.h"

namespace platform_impl {

class FrameTable {
public:
    // Builds the table for stream, and with palettes (its format block's table set) the stream's
    // palette changes, reading from the demuxer's first packet on. Leaves the demuxer at an
    // arbitrary position.
    static HRESULT build(AVFormatContext* format, int stream, FrameTable& out, PaletteTimeline* palettes = nullptr) noexcept;
    // Whether build() takes the table from the index (else it reads every packet).
    static bool indexed(AVFormatContext* format, int stream) noexcept;

    // The last keyframe chunk at or before chunk, or 0 when there is none.
    std::int64_t keyframeAtOrBefore(std::int64_t chunk) const noexcept;
    // Frames of the stream, empty chunks included.
    std::int64_t frameCount() const noexcept { return frameCount_; }
    // The last chunk that holds data (-1: none): a read of the stream that ends before it has
    // lost the file's tail (cut short since the table was built).
    std::int64_t lastDataChunk() const noexcept { return lastDataChunk_; }
    std::size_t keyframeCount() const noexcept { return keyframes_.size(); }
    // Whether the table came from a pass over the packets.
    bool scanned() const noexcept { return scanned_; }

private:
    std::vector<std::int64_t> keyframes_;  // ascending
    std::int64_t frameCount_ = 0;
    std::int64_t lastDataChunk_ = -1;
    bool scanned_ = false;
};

}  // namespace platform_impl
