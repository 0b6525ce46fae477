// AC-3 frame headers: the size and channels of each rate and channel mode, and every header left
// to decoding, so that the length from packets never counts a frame that decoding would not.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/src/engine/audio/length/ac3_frames.h"

namespace platform_impl {
namespace {

struct Ac3Case {
    const char* name;
    std::vector<std::uint8_t> header;  // sync, crc1, fscod|frmsizecod, bsid|bsmod, acmod...
    bool valid;
    int sampleRate, channels, bytes;
};

TEST(Ac3Header, SizesChannelsAndRefusals)
{
    const Ac3Case cases[] = {
        {"48 kHz 192 kbit/s 2/0", {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40}, true, 48000, 2, 768},
        // 44.1 kHz sizes are not a multiple of the bitrate: odd codes add one word.
        {"44.1 kHz 192 kbit/s odd code 3/2 + LFE", {0x0B, 0x77, 0, 0, 0x55, 0x40, 0xE1}, true, 44100, 6, 836},
        {"44.1 kHz 192 kbit/s even code", {0x0B, 0x77, 0, 0, 0x54, 0x40, 0xE0}, true, 44100, 5, 834},
        {"32 kHz 32 kbit/s mono", {0x0B, 0x77, 0, 0, 0x80, 0x30, 0x20}, true, 32000, 1, 192},
        {"48 kHz 640 kbit/s mono + LFE", {0x0B, 0x77, 0, 0, 0x25, 0x40, 0x30}, true, 48000, 2, 2560},
        {"no sync", {0x0B, 0x78, 0, 0, 0x14, 0x40, 0x40}, false, 0, 0, 0},
        {"reserved sample rate", {0x0B, 0x77, 0, 0, 0xD4, 0x40, 0x40}, false, 0, 0, 0},
        {"frame size code 38", {0x0B, 0x77, 0, 0, 0x26, 0x40, 0x40}, false, 0, 0, 0},
        {"reduced-rate id 9", {0x0B, 0x77, 0, 0, 0x14, 0x48, 0x40}, false, 0, 0, 0},
        {"E-AC-3 id 16", {0x0B, 0x77, 0, 0, 0x14, 0x80, 0x40}, false, 0, 0, 0},
        {"header cut short", {0x0B, 0x77, 0, 0, 0x14, 0x40}, false, 0, 0, 0},
    };
    for (const Ac3Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ac3Frame frame;
        ASSERT_EQ(readAc3Header(c.header.data(), c.header.size(), frame), c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(frame.sampleRate, c.sampleRate);
        EXPECT_EQ(frame.channels, c.channels);
        EXPECT_EQ(frame.bytes, c.bytes);
    }
}

}  // namespace
}  // namespace platform_impl
