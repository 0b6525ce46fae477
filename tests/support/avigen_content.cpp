// The known content of generated clips: pictures that carry their frame index, and the audio signal.
#include "tests/support/avigen.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace avigen {
namespace {

constexpr int kBitsPerRow = 10;
constexpr int kBands = kBitsPerRow + 1;  // ten bits and one parity band
constexpr int kRows = 2;
constexpr int kMinWidth = 4 * kBands;
constexpr int kMinHeight = 16;

struct Region {
    int x0, y0, x1, y1;
};

// Marker blocks in BGR order: red, green, blue, white.
constexpr std::uint8_t kMarker[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};

Region markerRegion(int i, int width, int height) {
    return {i * width / 4, 0, (i + 1) * width / 4, height / 4};
}

Region bandRegion(int row, int band, int width, int height) {
    const int top = height / 4;
    const int rowHeight = (height - top) / kRows;
    return {band * width / kBands, top + row * rowHeight, (band + 1) * width / kBands, top + (row + 1) * rowHeight};
}

// The bands of one row: ten bits, then a band that makes the count of white bands odd, so that an
// all-black or all-white picture never reads as a valid index.
bool bandIsWhite(int n, int row, int band) {
    const unsigned bits = (static_cast<unsigned>(n) >> (row * kBitsPerRow)) & ((1u << kBitsPerRow) - 1);
    if (band < kBitsPerRow) return (bits >> band) & 1u;
    return (std::popcount(bits) % 2) == 0;
}

void fill(std::vector<std::uint8_t>& picture, int width, Region r, const std::uint8_t bgr[3]) {
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            std::uint8_t* p = picture.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            p[0] = bgr[0];
            p[1] = bgr[1];
            p[2] = bgr[2];
        }
}

struct Mean {
    double b, g, r;
};

// Mean colour of the middle half of a region (its edges blur under compression).
Mean meanColour(const std::uint8_t* pixels, std::ptrdiff_t stride, int bytesPerPixel, Region r) {
    const int insetX = (r.x1 - r.x0) / 4, insetY = (r.y1 - r.y0) / 4;
    const int x0 = r.x0 + insetX, x1 = r.x1 - insetX, y0 = r.y0 + insetY, y1 = r.y1 - insetY;
    const int stepX = std::max(1, (x1 - x0) / 16), stepY = std::max(1, (y1 - y0) / 16);
    double sb = 0, sg = 0, sr = 0;
    int count = 0;
    for (int y = y0; y < y1; y += stepY)
        for (int x = x0; x < x1; x += stepX) {
            const std::uint8_t* p = pixels + y * stride + static_cast<std::ptrdiff_t>(x) * bytesPerPixel;
            sb += p[0];
            sg += p[1];
            sr += p[2];
            ++count;
        }
    if (count == 0) return {-1, -1, -1};
    return {sb / count, sg / count, sr / count};
}

bool high(double v) { return v > 160; }
bool low(double v) { return v < 96; }

}  // namespace

std::vector<std::uint8_t> framePicture(int n, int width, int height) {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width) * height * 3, 0);
    for (int i = 0; i < 4; ++i) fill(picture, width, markerRegion(i, width, height), kMarker[i]);
    static constexpr std::uint8_t kWhite[3] = {255, 255, 255};
    for (int row = 0; row < kRows; ++row)
        for (int band = 0; band < kBands; ++band)
            if (bandIsWhite(n, row, band)) fill(picture, width, bandRegion(row, band, width, height), kWhite);
    return picture;
}

int readFrameIndex(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int bytesPerPixel) {
    if (pixels == nullptr || width < kMinWidth || height < kMinHeight || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return -1;
    for (int i = 0; i < 4; ++i) {
        const Mean m = meanColour(pixels, stride, bytesPerPixel, markerRegion(i, width, height));
        const double channel[3] = {m.b, m.g, m.r};
        for (int c = 0; c < 3; ++c) {
            const bool on = kMarker[i][c] != 0;
            if (on ? !high(channel[c]) : !low(channel[c])) return -1;
        }
    }
    int n = 0;
    for (int row = 0; row < kRows; ++row) {
        int whites = 0;
        for (int band = 0; band < kBands; ++band) {
            const Mean m = meanColour(pixels, stride, bytesPerPixel, bandRegion(row, band, width, height));
            const double luma = (m.b + m.g + m.r) / 3;
            bool white;
            if (high(luma))
                white = true;
            else if (low(luma))
                white = false;
            else
                return -1;
            whites += white;
            if (white && band < kBitsPerRow) n |= 1 << (row * kBitsPerRow + band);
        }
        if (whites % 2 == 0) return -1;
    }
    return n;
}

double audioSignal(int channel, std::int64_t frame, int sampleRate) {
    const double t = static_cast<double>(frame) / sampleRate;
    const double frequency = 330.0 + 110.0 * channel;
    const double sine = 0.6 * std::sin(2 * std::numbers::pi * frequency * t);
    // A sawtooth of one second per period, so that a shifted or repeated stretch shows.
    const double ramp = 0.3 * (2.0 * static_cast<double>(frame % sampleRate) / sampleRate - 1.0);
    return sine + ramp;
}

}  // namespace avigen
