#include "engine/audio/length/mpeg_audio_frames.h"

namespace platform_impl {
namespace {

// kbit/s by [lsf][layer - 1][index]; index 0 (free format) and 15 (invalid) are refused before.
constexpr int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};  // MPEG-1; halved for MPEG-2, quartered for 2.5

}  // namespace

bool readMpegAudioHeader(const std::uint8_t* data, std::size_t size, MpegAudioFrame& frame) noexcept
{
    if (size < 4) return false;
    const std::uint32_t h = std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 | std::uint32_t{data[2]} << 8 | data[3];
    if ((h & 0xFFE00000u) != 0xFFE00000u) return false;
    const unsigned version = (h >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5, 1: reserved
    const unsigned layerBits = (h >> 17) & 3;
    const unsigned bitrateIndex = (h >> 12) & 15;
    const unsigned rateIndex = (h >> 10) & 3;
    if (version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    const bool lsf = version != 3;
    const int layer = 4 - static_cast<int>(layerBits);
    const int sampleRate = kSampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    const int bitrate = kBitrates[lsf][layer - 1][bitrateIndex] * 1000;
    const int padding = static_cast<int>((h >> 9) & 1);
    frame.layer = layer;
    frame.sampleRate = sampleRate;
    frame.channels = ((h >> 6) & 3) == 3 ? 1 : 2;
    if (layer == 1) {
        frame.bytes = (12 * bitrate / sampleRate + padding) * 4;
        frame.sampleFrames = 384;
    } else if (layer == 2 || !lsf) {
        frame.bytes = 144 * bitrate / sampleRate + padding;
        frame.sampleFrames = 1152;
    } else {
        frame.bytes = 72 * bitrate / sampleRate + padding;
        frame.sampleFrames = 576;
    }
    return true;
}

}  // namespace platform_impl
