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

// A sample of the graph's video in a part of a larger surface, 8 pixels from its left and 4 from its
// top: the pictures decoded ahead cannot take the surface's storage there, and are copied in.
struct SampleInPart {
    static constexpr int kX = 8, kY = 4;
    Ref<IDirectDrawSurface> surface;
    Ref<IDirectDrawStreamSample> sample;
    int width = 0, height = 0;

    explicit SampleInPart(VideoGraph& v) : width(v.width), height(v.height)
    {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(v.stream->GetFormat(&desc, nullptr, nullptr, nullptr), S_OK);
        desc.dwWidth += 2 * kX;
        desc.dwHeight += 2 * kY;
        EXPECT_EQ(v.directDraw->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
        const RECT part{kX, kY, kX + v.width, kY + v.height};
        EXPECT_EQ(v.stream->CreateSample(surface.get(), &part, DDSFF_PROGRESSIVERENDER, sample.out()), S_OK);
    }
    // Updates the sample: its status, and the hash of its rows in the surface.
    HRESULT update(std::uint64_t& hash)
    {
        if (!sample || !surface) return E_POINTER;
        const HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
        if (hr != S_OK) return hr;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        std::vector<std::uint8_t> pixels;
        for (int row = kY; row < kY + height; ++row) {
            const auto* from = static_cast<const std::uint8_t*>(desc.lpSurface) + row * desc.lPitch + 3 * kX;
            pixels.insert(pixels.end(), from, from + 3 * width);
        }
        EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
        hash = hashPixels(pixels);
        return hr;
    }
};

}  // namespace platform_testing
