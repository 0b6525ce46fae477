// A small AVI with video and audio, made once per test data folder and shared.
#pragma once

#include <string>

#include "tests/support/avigen.h"

namespace halvorn_test {

inline std::string smallClip()
{
    avigen::ClipOptions options;
    options.width = 64;
    options.height = 48;
    options.frames = 3;
    options.audio = avigen::Audio::PcmS16;
    options.sampleRate = 8000;
    options.channels = 1;
    return avigen::clipPath(options);
}

}  // namespace halvorn_test
