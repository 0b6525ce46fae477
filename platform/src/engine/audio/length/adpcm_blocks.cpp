#include "engine/audio/length/adpcm_blocks.h"

namespace platform_impl {
namespace {

// The sample frames of one block, or -1; last: the packet's last block, whose bytes past the
// last whole group of an IMA block the decoder refuses as a block too short for its header
// (anywhere else they would start the next block).
std::int64_t blockFrames(AdpcmKind kind, const std::uint8_t* block, std::size_t size, int channels, bool last) noexcept
{
    const auto ch = static_cast<std::size_t>(channels);
    if (kind == AdpcmKind::Microsoft) {
        // Per channel a predictor index, then 16-bit delta and two samples; then a nibble a sample.
        if (size < 7 * ch) return -1;
        for (std::size_t c = 0; c < ch; ++c)
            if (block[c] > 6) return -1;
        const std::int64_t frames = static_cast<std::int64_t>((size - 6 * ch) * 2 / ch);
        const std::size_t read = 7 * ch + static_cast<std::size_t>(frames - 2) * ch / 2;
        return read == size ? frames : -1;
    }
    // Per channel a 16-bit sample and a 16-bit step index; then groups of 4 bytes a channel, 8 samples.
    if (size < 4 * ch) return -1;
    for (std::size_t c = 0; c < ch; ++c)
        if ((block[4 * c + 2] | block[4 * c + 3] << 8) > 88) return -1;
    const std::size_t groups = (size - 4 * ch) / (4 * ch);
    return last || 4 * ch + groups * 4 * ch == size ? 1 + static_cast<std::int64_t>(groups) * 8 : -1;
}

}  // namespace

std::int64_t adpcmPacketFrames(AdpcmKind kind, const std::uint8_t* data, std::size_t size, int channels, int blockAlign,
                               int bitsPerSample) noexcept
{
    if (channels < 1 || channels > 2 || blockAlign < 0 || (kind == AdpcmKind::Ima && bitsPerSample != 4) || size == 0)
        return -1;
    std::int64_t frames = 0;
    while (size > 0) {
        const std::size_t piece = blockAlign > 0 && size > static_cast<std::size_t>(blockAlign) ? static_cast<std::size_t>(blockAlign) : size;
        const std::int64_t inBlock = blockFrames(kind, data, piece, channels, piece == size);
        if (inBlock <= 0) return -1;
        frames += inBlock;
        data += piece;
        size -= piece;
    }
    return frames;
}

}  // namespace platform_impl
