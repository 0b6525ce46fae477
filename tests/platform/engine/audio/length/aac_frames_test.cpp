// AAC framing: ADTS headers (rate, channels, sizes and the headers the decoder refuses) and the
// test that a packet looks like one whole raw data block, so that the length from packets never
// counts a block that decoding would not take as one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/src/engine/audio/length/aac_frames.h"

namespace platform_impl {
namespace {

struct AdtsCase {
    const char* name;
    std::vector<std::uint8_t> header;
    bool valid;
    int objectType, sampleRate, channels, headerBytes, bytes, rawBlocks;
};

TEST(AdtsHeader, FieldsAndRefusals)
{
    const AdtsCase cases[] = {
        // FFmpeg's own: LC, 44.1 kHz, stereo, 345 bytes, no CRC.
        {"LC 44.1 kHz stereo", {0xFF, 0xF1, 0x50, 0x80, 0x2B, 0x3F, 0xFC}, true, 2, 44100, 2, 7, 345, 1},
        {"with a CRC", {0xFF, 0xF0, 0x50, 0x80, 0x2B, 0x3F, 0xFC}, true, 2, 44100, 2, 9, 345, 1},
        {"Main 8 kHz mono", {0xFF, 0xF1, 0x2C, 0x40, 0x2B, 0x3F, 0xFC}, true, 1, 8000, 1, 7, 345, 1},
        {"channel configuration 7: eight channels", {0xFF, 0xF1, 0x51, 0xC0, 0x2B, 0x3F, 0xFC}, true, 2, 44100, 8, 7, 345, 1},
        {"channels in a PCE", {0xFF, 0xF1, 0x50, 0x00, 0x2B, 0x3F, 0xFC}, true, 2, 44100, 0, 7, 345, 1},
        {"two raw data blocks", {0xFF, 0xF1, 0x50, 0x80, 0x2B, 0x3F, 0xFD}, true, 2, 44100, 2, 7, 345, 2},
        {"no sync", {0xFF, 0xE1, 0x50, 0x80, 0x2B, 0x3F, 0xFC}, false, 0, 0, 0, 0, 0, 0},
        {"reserved sampling frequency index 13", {0xFF, 0xF1, 0x74, 0x80, 0x2B, 0x3F, 0xFC}, false, 0, 0, 0, 0, 0, 0},
        {"frame shorter than its header", {0xFF, 0xF1, 0x50, 0x80, 0x00, 0xC0, 0xFC}, false, 0, 0, 0, 0, 0, 0},
        {"frame shorter than its CRC header", {0xFF, 0xF0, 0x50, 0x80, 0x01, 0x00, 0xFC}, false, 0, 0, 0, 0, 0, 0},
        {"header cut short", {0xFF, 0xF1, 0x50, 0x80, 0x2B, 0x3F}, false, 0, 0, 0, 0, 0, 0},
    };
    for (const AdtsCase& c : cases) {
        SCOPED_TRACE(c.name);
        AdtsFrame frame;
        ASSERT_EQ(readAdtsHeader(c.header.data(), c.header.size(), frame), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(frame.objectType, c.objectType);
        EXPECT_EQ(frame.sampleRate, c.sampleRate);
        EXPECT_EQ(frame.channels, c.channels);
        EXPECT_EQ(frame.headerBytes, c.headerBytes);
        EXPECT_EQ(frame.bytes, c.bytes);
        EXPECT_EQ(frame.rawBlocks, c.rawBlocks);
    }
}

struct BlockCase {
    const char* name;
    std::vector<std::uint8_t> block;  // element ids are the first 3 bits of each element; END is 111
    bool whole;
};

TEST(RawDataBlock, OpensWithAChannelElementAndEndsWithEnd)
{
    const BlockCase cases[] = {
        {"CPE ... END", {0x20, 0x00, 0x0E}, true},
        {"SCE ... END", {0x00, 0x0E}, true},
        {"LFE ... END", {0x60, 0x0E}, true},
        {"zero bytes after the block", {0x20, 0x00, 0x0E, 0x00, 0x00}, true},
        {"END across a byte boundary", {0x20, 0x03, 0x80}, true},
        // FIL of one byte (110 0001 11111111), then CPE (001 0000), END.
        {"a fill element before the CPE", {0xC3, 0xFE, 0x43, 0x80}, true},
        // DSE, tag 0, not aligned, one byte (100 0000 0 00000001 10101010), then SCE, END.
        {"a data stream element before the SCE", {0x80, 0x01, 0xAA, 0x01, 0xC0}, true},
        {"not ending with END", {0x20, 0x00, 0x0A}, false},
        {"a CCE first", {0x40, 0x0E}, false},
        {"a PCE first", {0xA0, 0x0E}, false},
        {"a fill element and no channel element", {0xC1, 0xC0}, false},
        // FIL with the escape count 15 + 255 - 1 bytes, more than the block holds.
        {"a fill element running past the end", {0xDF, 0xFE, 0x0E}, false},
        {"all zero", {0x00, 0x00}, false},
        {"empty", {}, false},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(looksLikeWholeRawBlock(c.block.data(), c.block.size()), c.whole);
    }
}

}  // namespace
}  // namespace platform_impl
