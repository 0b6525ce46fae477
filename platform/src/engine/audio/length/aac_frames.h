// AAC framing, read the way FFmpeg's AAC decoder reads it, to count the sample frames a packet
// decodes to without decoding it: ADTS frame headers, and whether a raw data block looks whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_impl {

struct AdtsFrame {
    int objectType = 0;     // the header's profile + 1: 1 Main, 2 LC, 3 SSR, 4 LTP
    int sampleRate = 0;     // Hz, of the core (SBR, which only decoding finds, doubles it)
    int channels = 0;       // by the channel configuration; 0 where a PCE in the data says
    int headerBytes = 0;    // 7, or 9 with a CRC
    int bytes = 0;          // the whole frame, header included
    int rawBlocks = 0;      // raw data blocks in the frame (the decoder reads the first only)
    static constexpr int kSampleFrames = 1024;  // a block without SBR
};

// The ADTS frame whose header starts at data (size bytes available from there). false for
// anything the decoder would not take as an ADTS header: no sync, a reserved sample rate, a frame
// shorter than its header.
bool readAdtsHeader(const std::uint8_t* data, std::size_t size, AdtsFrame& frame) noexcept;

// Whether the size bytes at data look like one whole raw data block, as one access unit of a
// packet must to be counted unread: it opens with an audio channel element (SCE, CPE or LFE, which
// make the decoder give out a frame) and its last bits are the END element and the zero bits that
// align it (zero bytes after it are skipped by the decoder too). A plausibility test only: a block
// cut short or holding two blocks can pass it.
bool looksLikeWholeRawBlock(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace platform_impl
