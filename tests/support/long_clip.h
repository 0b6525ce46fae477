// Long AVI clips with tiny frames, written chunk by chunk without an encoder, so that files of 10^5
// to 10^6 frames take a second or so to make.
//
// Each frame is a 16 x 16 picture of 1 bit a pixel (BI_RGB, a black and white palette): 64 bytes.
// Frame n shows n: the top row is a reference (pixel 0 a 0 bit, pixel 1 a 1 bit), rows 1 and 2 hold
// bits 0-15 and 16-31 of n (pixel x is bit x), rows 3 and 4 their complement. The chunks of frames
// not in `pictures` (when it is not empty) are empty, so a sparse clip of 10^6 frames is about
// 24 MB: the stream shows the last picture before such a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace longclip {

constexpr int kSide = 16;

struct LongClipOptions {
    int rateNum = 25, rateDen = 1;   // frames per second = rateNum / rateDen
    std::int64_t frames = 100000;
    std::vector<std::int64_t> pictures;  // ascending; empty: every frame has its picture
    std::string key() const;             // a stable text naming these options (for caching)
};

// Writes the clip. "" on success, else a message naming the failing step. Never throws.
std::string writeLongClip(const std::string& path, const LongClipOptions& options);

// A cached clip in $HALVORN_TEST_DATA, shared between test processes like avigen::clipPath.
// Throws std::runtime_error on failure.
std::string longClipPath(const LongClipOptions& options);

// The index a decoded 16 x 16 picture shows (bytesPerPixel 3 = BGR, 4 = BGRA; stride may be
// negative), or -1 when it is not such a picture.
std::int64_t readTinyIndex(const std::uint8_t* topRow, std::ptrdiff_t stride, int bytesPerPixel);

}  // namespace longclip
