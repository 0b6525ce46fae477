// ADPCM blocks: the sample frames of whole and short blocks, of packets of several, and every
// block left to decoding (one the decoder refuses, or one whose bytes it would not all read).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/src/engine/audio/length/adpcm_blocks.h"

namespace platform_impl {
namespace {

// A packet of blocks of the given sizes, each with a valid header for up to two channels
// (predictor indices or step indices 0).
std::vector<std::uint8_t> blocks(std::initializer_list<std::size_t> sizes)
{
    std::vector<std::uint8_t> packet;
    for (const std::size_t size : sizes) packet.resize(packet.size() + size, 0x11);
    std::size_t at = 0;
    for (const std::size_t size : sizes) {
        for (std::size_t i = 0; i < 8 && i < size; ++i) packet[at + i] = 0;
        at += size;
    }
    return packet;
}

struct BlockCase {
    const char* name;
    AdpcmKind kind;
    std::vector<std::uint8_t> packet;
    int channels, blockAlign, bits;
    std::int64_t frames;  // -1: left to decoding
};

TEST(AdpcmPacket, FramesOfWholeAndShortBlocksAndRefusals)
{
    constexpr AdpcmKind ms = AdpcmKind::Microsoft, ima = AdpcmKind::Ima;
    std::vector<std::uint8_t> badPredictor = blocks({1024});
    badPredictor[1] = 7;
    std::vector<std::uint8_t> badStep = blocks({1024, 1024});
    badStep[1024 + 2] = 89;
    std::vector<std::uint8_t> negativeStep = blocks({1024});
    negativeStep[3] = 0xFF;
    const BlockCase cases[] = {
        // Microsoft: two header samples, then (bytes - 7 x channels) x 2 / channels.
        {"MS stereo block of 1024", ms, blocks({1024}), 2, 1024, 4, 1012},
        {"MS mono block of 512", ms, blocks({512}), 1, 512, 4, 1012},
        {"MS three blocks in one packet", ms, blocks({1024, 1024, 1024}), 2, 1024, 4, 3036},
        {"MS short last block", ms, blocks({1024, 301}), 2, 1024, 4, 1012 + 289},
        {"MS packet of one block, no block size", ms, blocks({700}), 1, 0, 4, 1388},
        {"MS block of its header only", ms, blocks({14}), 2, 1024, 4, 2},
        {"MS block shorter than its header", ms, blocks({13}), 2, 1024, 4, -1},
        {"MS predictor index 7", ms, badPredictor, 2, 1024, 4, -1},
        {"MS six channels", ms, blocks({1024}), 6, 1024, 4, -1},
        // IMA: one header sample, then 8 a group of 4 bytes a channel.
        {"IMA mono block of 1024", ima, blocks({1024}), 1, 1024, 4, 2041},
        {"IMA stereo block of 2048", ima, blocks({2048}), 2, 2048, 4, 2041},
        {"IMA two blocks and a short one", ima, blocks({1024, 1024, 516}), 1, 1024, 4, 2 * 2041 + 1 + 128 * 8},
        // The bytes past the last whole group are refused by the decoder as a block of their own.
        {"IMA short last block ending mid-group", ima, blocks({1024, 519}), 1, 1024, 4, 2041 + 1 + 128 * 8},
        {"IMA blocks not whole groups inside a packet", ima, blocks({1022, 1022}), 1, 1022, 4, -1},
        {"IMA block shorter than its header", ima, blocks({7}), 2, 2048, 4, -1},
        {"IMA step index 89", ima, badStep, 1, 1024, 4, -1},
        {"IMA step index negative", ima, negativeStep, 1, 1024, 4, -1},
        {"IMA of 3 bits", ima, blocks({1024}), 1, 1024, 3, -1},
        {"empty packet", ima, {}, 1, 1024, 4, -1},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(adpcmPacketFrames(c.kind, c.packet.data(), c.packet.size(), c.channels, c.blockAlign, c.bits), c.frames);
    }
}

}  // namespace
}  // namespace platform_impl
