// A palettized clip with partial palette changes, written by a RIFF writer of its own (FFmpeg's
// muxer writes whole tables only).
#include <array>
#include <cstring>
#include <fstream>

#include "tests/support/avigen.h"

namespace avigen {
namespace {

constexpr int kWidth = 64, kHeight = 48, kFrames = 24;

// Little-endian bytes of a RIFF file under construction; this code runs on little-endian machines.
class Riff {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) { put(&v, 2); }
    void u32(std::uint32_t v) { put(&v, 4); }
    void fourcc(const char* id) { put(id, 4); }
    void put(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // Opens a chunk (a LIST or RIFF with its type): the size is written by close().
    std::size_t open(const char* id, const char* type = nullptr)
    {
        fourcc(id);
        const std::size_t at = bytes_.size();
        u32(0);
        if (type != nullptr) fourcc(type);
        return at;
    }
    void close(std::size_t at)
    {
        const auto size = static_cast<std::uint32_t>(bytes_.size() - at - 4);
        std::memcpy(bytes_.data() + at, &size, 4);
        if (size & 1u) u8(0);
    }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The change before frame n (n >= 1): its first entry and count (0: all 256).
struct Change {
    int first, count;
};
Change changeBefore(int n)
{
    if (n == 12) return {0, 0};
    const int count = 8 + 8 * (n % 4);
    return {(n * 37) % (256 - count), count};
}

std::array<std::uint8_t, 3> colour(int entry, int n)  // R, G, B of entry after the change before n
{
    return {static_cast<std::uint8_t>(entry * 5 + n * 31), static_cast<std::uint8_t>(255 - entry + n * 17),
            static_cast<std::uint8_t>(entry * 3 + n * 59)};
}

}  // namespace

std::string writePartialPaletteClip(const std::string& path)
{
    const std::uint32_t frameBytes = kWidth * kHeight;
    Riff f;
    const std::size_t riff = f.open("RIFF", "AVI ");
    const std::size_t hdrl = f.open("LIST", "hdrl");
    const std::size_t avih = f.open("avih");
    for (std::uint32_t v : {40000u, 0u, 0u, 0x10u /* has index */, std::uint32_t(kFrames), 0u, 1u, frameBytes,
                            std::uint32_t(kWidth), std::uint32_t(kHeight), 0u, 0u, 0u, 0u})
        f.u32(v);
    f.close(avih);
    const std::size_t strl = f.open("LIST", "strl");
    const std::size_t strh = f.open("strh");
    f.fourcc("vids");
    for (std::uint32_t v : {0u, 0u, 0u, 0u, 1u, 25u, 0u, std::uint32_t(kFrames), frameBytes, 0xFFFFFFFFu, 0u}) f.u32(v);
    for (std::uint16_t v : {0, 0, kWidth, kHeight}) f.u16(v);
    f.close(strh);
    const std::size_t strf = f.open("strf");
    // BITMAPINFOHEADER, bottom-up BI_RGB at 8 bits, then the 256 RGBQUADs of the starting table.
    for (std::uint32_t v : {40u, std::uint32_t(kWidth), std::uint32_t(kHeight)}) f.u32(v);
    f.u16(1);
    f.u16(8);
    for (std::uint32_t v : {0u, frameBytes, 0u, 0u, 256u, 0u}) f.u32(v);
    for (int entry = 0; entry < 256; ++entry) {
        const auto [r, g, b] = colour(entry, 0);
        for (std::uint8_t v : {b, g, r, std::uint8_t{0}}) f.u8(v);
    }
    f.close(strf);
    f.close(strl);
    f.close(hdrl);

    const std::size_t movi = f.open("LIST", "movi");
    std::vector<std::uint32_t> offsets;  // of each frame's chunk, from the movi type
    for (int n = 0; n < kFrames; ++n) {
        if (n > 0) {
            // AVIPALCHANGE: first entry, count (0 for 256), flags, then PALETTEENTRYs (R, G, B, flags).
            const Change change = changeBefore(n);
            const std::size_t pc = f.open("00pc");
            f.u8(static_cast<std::uint8_t>(change.first));
            f.u8(static_cast<std::uint8_t>(change.count));
            f.u16(0);
            const int count = change.count == 0 ? 256 : change.count;
            for (int entry = change.first; entry < change.first + count; ++entry) {
                const auto [r, g, b] = colour(entry, n);
                for (std::uint8_t v : {r, g, b, std::uint8_t{0}}) f.u8(v);
            }
            f.close(pc);
        }
        offsets.push_back(static_cast<std::uint32_t>(f.size() - (movi + 4)));
        const std::size_t db = f.open("00db");
        for (std::uint32_t i = 0; i < frameBytes; ++i) f.u8(static_cast<std::uint8_t>(i + 7 * n));  // every entry shows
        f.close(db);
    }
    f.close(movi);
    const std::size_t idx1 = f.open("idx1");
    for (std::uint32_t offset : offsets) {
        f.fourcc("00db");
        for (std::uint32_t v : {0x10u /* keyframe */, offset, frameBytes}) f.u32(v);
    }
    f.close(idx1);
    f.close(riff);

    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(f.bytes().data()), static_cast<std::streamsize>(f.size()));
    return out ? "" : "cannot write " + path;
}

}  // namespace avigen
