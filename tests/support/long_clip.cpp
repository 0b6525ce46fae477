// The long-clip writer: the RIFF structure written directly, one buffered pass for the movi list
// and one for idx1.
#include "tests/support/long_clip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/avigen.h"

namespace longclip {
namespace {

constexpr std::uint32_t kRowBytes = 4;  // 16 bits of pixels, padded to 4 bytes
constexpr std::uint32_t kFrameBytes = kRowBytes * kSide;
constexpr std::uint32_t kKeyframe = 0x10;  // AVIIF_KEYFRAME
constexpr std::uint32_t kHasIndex = 0x10;  // AVIF_HASINDEX

// Writes integers byte by byte, low byte first, so the file is the same on any host. A failure is
// remembered, which lets the caller write everything and ask failed() once at the end.
class RiffWriter {
public:
    explicit RiffWriter(std::FILE* file) : file_(file) {}
    void u32(std::uint32_t v)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        bytes(b, 4);
    }
    void u16(std::uint16_t v)
    {
        const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        bytes(b, 2);
    }
    // The array type accepts a literal of exactly four characters plus its terminator, and the
    // terminator is not written.
    void fourcc(const char (&s)[5]) { bytes(s, 4); }
    void bytes(const void* data, std::size_t size)
    {
        if (std::fwrite(data, 1, size, file_) != size) failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Frame n's picture, bottom-up rows as a positive biHeight stores them.
void tinyPicture(std::int64_t n, std::uint8_t* out)
{
    std::uint16_t topDown[kSide] = {};
    // Bit x of a row is pixel x, so the value 2 lights pixel 1 only. Rows 1 and 2 hold the low and
    // high halves of n, rows 3 and 4 their complements, which readTinyIndex checks. Frame 65538
    // gives 2, 1, 0xFFFD and 0xFFFE.
    topDown[0] = 0x0002;  // pixel 0 black, pixel 1 white
    topDown[1] = static_cast<std::uint16_t>(n);
    topDown[2] = static_cast<std::uint16_t>(n >> 16);
    topDown[3] = static_cast<std::uint16_t>(~topDown[1]);
    topDown[4] = static_cast<std::uint16_t>(~topDown[2]);
    // The loop below only sets bits, so black pixels and the padding of each row depend on this
    // clearing.
    std::memset(out, 0, kFrameBytes);
    for (int y = 0; y < kSide; ++y) {
        // 1 bit a pixel, the leftmost pixel in the most significant bit of the first byte.
        std::uint8_t* row = out + (kSide - 1 - y) * kRowBytes;
        // Reverses the bit order within a byte: pixel 1 is bit 1 of the row value but 0x80 >> 1 =
        // 0x40 in the file.
        for (int x = 0; x < kSide; ++x)
            if ((topDown[y] >> x) & 1) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
}

bool hasPicture(const LongClipOptions& o, std::int64_t n)
{
    // An empty list means that each frame has a picture. Otherwise the list must be sorted in
    // ascending order for the binary search.
    return o.pictures.empty() || std::binary_search(o.pictures.begin(), o.pictures.end(), n);
}

// The sizes are parameters because the file is written front to back without seeking. The literal
// sizes here must agree with the fields that follow them and with headerSize in writeLongClip.
void writeHeaders(RiffWriter& w, const LongClipOptions& o, std::uint32_t riffSize, std::uint32_t moviSize)
{
    const auto frames = static_cast<std::uint32_t>(o.frames);
    w.fourcc("RIFF");
    w.u32(riffSize);
    w.fourcc("AVI ");
    w.fourcc("LIST");
    // Comes to 200: the list type, avih with its header, and the strl list with its header, whose
    // own size is 124.
    w.u32(4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 48);
    w.fourcc("hdrl");
    w.fourcc("avih");
    w.u32(56);
    // Truncated to whole microseconds, so 30000/1001 gives 33366. The exact rate is kept in strh,
    // as rateDen for the scale and rateNum for the rate.
    w.u32(static_cast<std::uint32_t>(1000000.0 * o.rateDen / o.rateNum));  // dwMicroSecPerFrame
    w.u32(0);
    w.u32(0);
    w.u32(kHasIndex);
    w.u32(frames);
    w.u32(0);
    w.u32(1);  // streams
    w.u32(kFrameBytes);
    w.u32(kSide);
    w.u32(kSide);
    for (int i = 0; i < 4; ++i) w.u32(0);
    w.fourcc("LIST");
    w.u32(4 + 8 + 56 + 8 + 48);
    w.fourcc("strl");
    w.fourcc("strh");
    w.u32(56);
    w.fourcc("vids");
    w.u32(0);  // fccHandler
    w.u32(0);  // dwFlags
    w.u16(0);
    w.u16(0);
    w.u32(0);  // dwInitialFrames
    w.u32(static_cast<std::uint32_t>(o.rateDen));
    w.u32(static_cast<std::uint32_t>(o.rateNum));
    w.u32(0);  // dwStart
    w.u32(frames);
    w.u32(kFrameBytes);
    w.u32(0xFFFFFFFF);  // dwQuality
    w.u32(0);           // dwSampleSize
    w.u16(0);
    w.u16(0);
    w.u16(kSide);
    w.u16(kSide);
    w.fourcc("strf");
    w.u32(48);  // BITMAPINFOHEADER and two palette entries
    w.u32(40);
    w.u32(kSide);
    w.u32(kSide);
    w.u16(1);
    w.u16(1);  // biBitCount
    w.u32(0);  // BI_RGB
    w.u32(kFrameBytes);
    w.u32(0);
    w.u32(0);
    w.u32(2);  // biClrUsed
    w.u32(0);
    w.u32(0x00000000);  // black
    w.u32(0x00FFFFFF);  // white
    w.fourcc("LIST");
    w.u32(moviSize);
    w.fourcc("movi");
}

}  // namespace

// Names the cached file, so an option that changes the bytes must be part of it. 100 frames at
// 25/1 with pictures 0 and 50 give "long1_r25-1_f100_p.0.50".
std::string LongClipOptions::key() const
{
    std::string k = "long1_r" + std::to_string(rateNum) + "-" + std::to_string(rateDen) + "_f" + std::to_string(frames);
    if (!pictures.empty()) {
        k += "_p";
        for (std::int64_t p : pictures) k += "." + std::to_string(p);
    }
    return k;
}

// Returns an empty string on success and a message otherwise.
std::string writeLongClip(const std::string& path, const LongClipOptions& o)
{
    if (o.frames <= 0 || o.frames > 50'000'000 || o.rateNum <= 0 || o.rateDen <= 0) return "bad options";
    std::vector<char> buffer(1 << 20);  // outlives the file, which flushes into it when closed
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return "cannot open " + path;
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());

    std::int64_t withPicture = 0;
    // Counted frame by frame, so duplicates in pictures or numbers outside the clip do not distort
    // the sizes.
    for (std::int64_t n = 0; n < o.frames; ++n) withPicture += hasPicture(o, n) ? 1 : 0;
    // The list type, an 8-byte header for each frame, and data only for frames with a picture.
    const std::uint64_t moviSize = 4 + 8 * static_cast<std::uint64_t>(o.frames) + kFrameBytes * withPicture;
    const std::uint64_t indexSize = 16 * static_cast<std::uint64_t>(o.frames);
    const std::uint64_t headerSize = 12 + 8 + 4 + 8 + 56 + 8 + 4 + 8 + 56 + 8 + 48;
    // The RIFF size leaves out its own 8-byte header, then adds the headers of the movi list and
    // of idx1.
    const std::uint64_t riffSize = headerSize - 8 + 8 + moviSize + 8 + indexSize;
    // Keeps the narrowing casts below, and the 32-bit offsets in idx1, from losing bits.
    if (riffSize > 0xFFFFFFF0u) return "too large for one RIFF";

    RiffWriter w(file.get());
    writeHeaders(w, o, static_cast<std::uint32_t>(riffSize), static_cast<std::uint32_t>(moviSize));
    std::uint8_t picture[kFrameBytes];
    for (std::int64_t n = 0; n < o.frames; ++n) {
        w.fourcc("00db");
        // A frame without a picture still gets an empty chunk, so chunk n remains frame n.
        if (!hasPicture(o, n)) {
            w.u32(0);
            continue;
        }
        w.u32(kFrameBytes);
        tinyPicture(n, picture);
        w.bytes(picture, kFrameBytes);
    }
    w.fourcc("idx1");
    w.u32(static_cast<std::uint32_t>(indexSize));
    // Must advance exactly as the movi loop wrote: after a first frame with a picture the next
    // offset is 4 + 8 + kFrameBytes. That size is a multiple of 4, so no pad byte is needed.
    std::uint32_t offset = 4;  // from the movi list's type, as writers commonly store it
    for (std::int64_t n = 0; n < o.frames; ++n) {
        const bool present = hasPicture(o, n);
        w.fourcc("00db");
        w.u32(present ? kKeyframe : 0);
        w.u32(offset);
        w.u32(present ? kFrameBytes : 0);
        offset += 8 + (present ? kFrameBytes : 0);
    }
    // Flushed here because the deleter ignores the result of fclose, and a full disk may show up
    // only when the buffer is written out.
    if (w.failed() || std::fflush(file.get()) != 0) return "cannot write " + path;
    return "";
}

std::string longClipPath(const LongClipOptions& options)
{
    return avigen::cachedFile(options.key(),
                              [&options](const std::string& path) { return writeLongClip(path, options); });
}

// Needs at least three bytes per pixel. The stride is signed, so rows stored bottom-up can be read
// with a negative one.
std::int64_t readTinyIndex(const std::uint8_t* topRow, std::ptrdiff_t stride, int bytesPerPixel)
{
    auto brightness = [&](int x, int y) {
        const std::uint8_t* p = topRow + y * stride + x * bytesPerPixel;
        // A sum from 0 to 765, the same for any order of the three colour channels.
        return p[0] + p[1] + p[2];
    };
    // The reference pixels give the two colours; which is which depends on the palette the
    // decoder applied, so a bit is 1 where the pixel is on pixel 1's side.
    const int zero = brightness(0, 0), one = brightness(1, 0);
    // Black and white are 765 apart. With less than 300 between the reference pixels the bits
    // cannot be told apart, and the answer is -1.
    if (std::abs(one - zero) < 300) return -1;
    std::uint32_t rows[4] = {};
    for (int y = 1; y <= 4; ++y)
        for (int x = 0; x < kSide; ++x)
            if (std::abs(brightness(x, y) - one) < std::abs(brightness(x, y) - zero)) rows[y - 1] |= 1u << x;
    // Each half must be the exact complement of its check row, as 2 ^ 0xFFFD = 0xFFFF. A single
    // misread pixel therefore gives -1 and not a wrong frame number.
    if ((rows[0] ^ rows[2]) != 0xFFFF || (rows[1] ^ rows[3]) != 0xFFFF) return -1;
    return static_cast<std::int64_t>(rows[0] | (rows[1] << 16));
}

}  // namespace longclip
