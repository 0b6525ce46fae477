// MPEG audio frame headers: the size and samples of each version and layer, and every header the
// decoder refuses, so that the length from packets never counts a frame that decoding would not.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/src/engine/audio/length/mpeg_audio_frames.h"

namespace platform_impl {
namespace {

struct HeaderCase {
    const char* name;
    std::uint32_t header;
    bool valid;
    int layer, sampleRate, channels, bytes, sampleFrames;
};

TEST(MpegAudioHeader, SizesSamplesAndRefusals)
{
    const HeaderCase cases[] = {
        // 128 kbit/s 44.1 kHz stereo layer III: 144 x 128000 / 44100 = 417, 418 with padding.
        {"MPEG-1 L3 128k 44.1k", 0xFFFB9000u, true, 3, 44100, 2, 417, 1152},
        {"MPEG-1 L3 128k 44.1k padded", 0xFFFB9200u, true, 3, 44100, 2, 418, 1152},
        {"MPEG-1 L3 mono 320k 48k", 0xFFFBE4C0u, true, 3, 48000, 1, 960, 1152},
        {"MPEG-1 L3 CRC-protected", 0xFFFA9000u, true, 3, 44100, 2, 417, 1152},
        // MPEG-2 layer III: half the samples, 72 x bitrate / rate.
        {"MPEG-2 L3 64k 22.05k", 0xFFF38000u, true, 3, 22050, 2, 208, 576},
        {"MPEG-2.5 L3 8k 8k mono", 0xFFE318C0u, true, 3, 8000, 1, 72, 576},
        {"MPEG-1 L2 192k 48k", 0xFFFDA400u, true, 2, 48000, 2, 576, 1152},
        {"MPEG-2 L2 64k 24k", 0xFFF58400u, true, 2, 24000, 2, 384, 1152},
        {"MPEG-1 L1 384k 44.1k", 0xFFFFC000u, true, 1, 44100, 2, 416, 384},
        {"no sync", 0xFFEB9000u & 0xFF7FFFFFu, false, 0, 0, 0, 0, 0},
        {"ID3 TAG", 0x54414700u, false, 0, 0, 0, 0, 0},
        {"reserved version", 0xFFEB9000u, false, 0, 0, 0, 0, 0},
        {"reserved layer", 0xFFF99000u, false, 0, 0, 0, 0, 0},
        {"free format", 0xFFFB0000u, false, 0, 0, 0, 0, 0},
        {"bitrate index 15", 0xFFFBF000u, false, 0, 0, 0, 0, 0},
        {"reserved sample rate", 0xFFFB9C00u, false, 0, 0, 0, 0, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c.header >> 24), static_cast<std::uint8_t>(c.header >> 16),
                                       static_cast<std::uint8_t>(c.header >> 8), static_cast<std::uint8_t>(c.header)};
        MpegAudioFrame frame;
        ASSERT_EQ(readMpegAudioHeader(bytes, sizeof bytes, frame), c.valid);
        EXPECT_FALSE(readMpegAudioHeader(bytes, 3, frame)) << "a header needs four bytes";
        if (!c.valid) continue;
        ASSERT_TRUE(readMpegAudioHeader(bytes, sizeof bytes, frame));
        EXPECT_EQ(frame.layer, c.layer);
        EXPECT_EQ(frame.sampleRate, c.sampleRate);
        EXPECT_EQ(frame.channels, c.channels);
        EXPECT_EQ(frame.bytes, c.bytes);
        EXPECT_EQ(frame.sampleFrames, c.sampleFrames);
    }
}

}  // namespace
}  // namespace platform_impl
