// The demo's sample movie, written with libavformat: MJPEG video whose every frame shows its index
// as large digits (and a bar that grows with it), and 16-bit stereo PCM of two tones
// (440 Hz left, struck every second; 660 Hz right, struck every half second).
#pragma once

#include <string>

namespace halvorn::cli {

struct SampleOptions {
    int width = 320;
    int height = 240;
    int fps = 25;
    int frames = 75;
    int sampleRate = 48000;
};

// Writes the sample AVI to path. "" on success, else a sentence naming the failing step.
std::string writeSampleMovie(const std::string& path, const SampleOptions& options);

}  // namespace halvorn::cli
