// The colour table of a palettized video stream (1, 2, 4 or 8 bits a pixel), read from its format
// block as the AVI demuxer reads it, and the tables that palette-change chunks put in force later.
//
// The demuxer hands a table to the decoder only as side data of the first packet it reads and of
// the packet after each change chunk, with the change laid over the table it last read; a seek
// skips the changes before its target and leaves a table read anywhere in the file. The real
// platform takes the tables from the file, so the video source gives every decoder, after every
// seek and whenever a packet's table differs from the one its decoder has, the table in force at
// that packet (PaletteTimeline).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

using Palette = std::array<std::uint8_t, AVPALETTE_SIZE>;

// The table in the stream's extradata (what follows the BITMAPINFOHEADER), laid out as
// AV_PKT_DATA_PALETTE side data (native-endian 0xAARRGGBB words, unused entries 0), as the demuxer
// builds it; false when the stream has no table (more than 8 bits a pixel, or no extradata).
bool formatPalette(const AVCodecParameters& format, Palette& out) noexcept;

// The tables in force over a stream, by chunk: the format block's from the start, then each that a
// change puts in force from the chunk after it on (partial changes laid over the table before, as
// the demuxer lays them). A stream without changes holds the format block's table alone.
class PaletteTimeline {
public:
    // Which table is in force at chunk: 0 for the format block's, i for the i-th change.
    using Which = std::size_t;

    void setBase(const Palette& base) noexcept { base_ = base; }
    // Notes the table a packet of chunk carried, read in file order from the first packet on.
    // May throw std::bad_alloc.
    void note(std::int64_t chunk, const std::uint8_t* table, std::size_t size);

    Which at(std::int64_t chunk) const noexcept;
    const Palette& table(Which which) const noexcept { return which == 0 ? base_ : changes_[which - 1].table; }

private:
    struct Change {
        std::int64_t chunk;
        Palette table;
    };
    Palette base_{};
    std::vector<Change> changes_;  // by ascending chunk
};

// The table one decoder has, kept to the timeline's: a packet takes the table in force at its
// chunk where the decoder has another (or none yet), and where it carries one of the demuxer's,
// which after a seek may be a change laid over a table read elsewhere in the file.
class DecoderPalette {
public:
    void follow(const PaletteTimeline* timeline) noexcept
    {
        timeline_ = timeline;
        known_ = false;
    }
    // Before packet goes to the decoder. E_OUTOFMEMORY.
    HRESULT prepare(AVPacket* packet) noexcept;
    // The decoder was flushed or replaced, or refused a packet that may have taken a table.
    void forget() noexcept { known_ = false; }

private:
    const PaletteTimeline* timeline_ = nullptr;
    bool known_ = false;
    PaletteTimeline::Which which_ = 0;
};

}  // namespace platform_impl
