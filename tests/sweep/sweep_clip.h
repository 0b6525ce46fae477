// What the sweeps share: their clip and their settings from the environment.
#pragma once

#include <cstdlib>

#include "tests/support/avigen.h"

namespace halvorn_test {

// 96x64, 10 frames, 25 fps, 16-bit stereo PCM at 32 kHz.
inline avigen::ClipOptions sweepClip(avigen::Video video)
{
    avigen::ClipOptions options;
    options.video = video;
    options.width = 96;
    options.height = 64;
    options.frames = 10;
    options.gop = 5;
    options.audio = avigen::Audio::PcmS16;
    options.sampleRate = 32000;
    options.audioSeconds = 0.4;
    return options;
}

inline long environmentNumber(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : fallback;
}

}  // namespace halvorn_test
