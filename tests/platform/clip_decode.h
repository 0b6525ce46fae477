// Sequential decodes of generated clips, kept as per-frame hashes and shown indices, the
// reference that seeks and pixel checks are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/graph_fixture.h"

namespace platform_testing {

inline std::uint64_t hashPixels(const std::vector<std::uint8_t>& pixels)
{
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : pixels) h = (h ^ b) * 1099511628211ull;
    return h;
}

struct DecodedFrame {
    int shown = -1;           // the index the picture shows
    std::uint64_t hash = 0;   // of its pixels
};

// Updates from the current position until the end of the stream.
inline std::vector<DecodedFrame> decodeToEnd(VideoGraph& v)
{
    std::vector<DecodedFrame> frames;
    std::vector<std::uint8_t> pixels;
    for (;;) {
        const HRESULT hr = v.update(pixels);
        if (hr != S_OK) {
            EXPECT_EQ(hr, MS_S_ENDOFSTREAM);
            break;
        }
        frames.push_back({avigen::readFrameIndex(pixels.data(), v.width, v.height, v.width * 3, 3), hashPixels(pixels)});
    }
    return frames;
}

// The frame the next Update delivers.
inline DecodedFrame nextFrame(VideoGraph& v)
{
    std::vector<std::uint8_t> pixels;
    EXPECT_EQ(v.update(pixels), S_OK);
    return {avigen::readFrameIndex(pixels.data(), v.width, v.height, v.width * 3, 3), hashPixels(pixels)};
}

// Updates a sample that stands at (x, y) in a larger surface: its status, and the hash of its rows there.
inline HRESULT updateAt(IDirectDrawStreamSample* sample, IDirectDrawSurface* surface, int x, int y, int width,
                        int height, std::uint64_t& hash)
{
    const HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
    if (hr != S_OK) return hr;
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    std::vector<std::uint8_t> pixels;
    for (int row = y; row < y + height; ++row) {
        const auto* from = static_cast<const std::uint8_t*>(desc.lpSurface) + row * desc.lPitch + 3 * x;
        pixels.insert(pixels.end(), from, from + 3 * width);
    }
    EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
    hash = hashPixels(pixels);
    return hr;
}

}  // namespace platform_testing
