#include "engine/audio/length/ac3_frames.h"

namespace platform_impl {
namespace {

constexpr int kBitrates[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr int kSampleRates[3] = {48000, 44100, 32000};
constexpr int kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};  // by acmod, before the LFE

}  // namespace

bool readAc3Header(const std::uint8_t* data, std::size_t size, Ac3Frame& frame) noexcept
{
    if (size < 7 || data[0] != 0x0B || data[1] != 0x77) return false;
    const int fscod = data[4] >> 6;
    const int frmsizecod = data[4] & 0x3F;
    const int bsid = data[5] >> 3;
    if (fscod == 3 || frmsizecod > 37 || bsid > 8) return false;
    // After acmod (3 bits): cmixlev, surmixlev and dsurmod (2 bits each) where acmod has them, then
    // lfeon; at most bit 7 of this byte.
    const int acmod = data[6] >> 5;
    int bit = 3;
    if ((acmod & 1) != 0 && acmod != 1) bit += 2;
    if ((acmod & 4) != 0) bit += 2;
    if (acmod == 2) bit += 2;
    const int lfe = (data[6] >> (7 - bit)) & 1;
    const int bitrate = kBitrates[frmsizecod / 2];
    int words;
    switch (fscod) {
    case 0: words = bitrate * 2; break;
    case 1: words = bitrate * 1000 * 1536 / (16 * 44100) + (frmsizecod & 1); break;
    default: words = bitrate * 3; break;
    }
    frame.sampleRate = kSampleRates[fscod];
    frame.channels = kChannels[acmod] + lfe;
    frame.bytes = words * 2;
    return true;
}

}  // namespace platform_impl
