/*
 * Reads an AVI file's header list into plain stream records and, for other files, words a reason
 * why they are not AVI. The reason check runs first and guards the header reader, which relies on
 * the 12 bytes it has verified. From there chunk walks nest: top level, header list, then one
 * stream list at a time. Damage does not stop the result: what could be read is returned together
 * with a single damage text, so a caller must look at both.
 */
#include "hostapp/cli/diagnosis/avi_header.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <numeric>

#include "hostapp/cli/diagnosis/path_status.h"
#include "hostapp/runtime/riff_chunks.h"

namespace halvorn::cli {
namespace {

using host::BoundedFile;
using host::Chunk;
using host::ChunkWalk;
using host::FourCC;
using host::fourCC;

constexpr int kWaveFormatExtensible = 0xFFFE;

// Assembles little-endian values byte by byte, so neither the host's byte order nor the pointer's
// alignment matters. The caller must have checked that 4 bytes are there.
std::uint32_t u32(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24; }
int u16(const std::uint8_t* p) { return p[0] | p[1] << 8; }

// Up to `want` bytes of a chunk's data; fewer when the chunk is shorter.
std::vector<std::uint8_t> chunkBytes(BoundedFile& file, const Chunk& chunk, std::uint64_t want)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(want, chunk.end - chunk.begin)));
    // A failed read looks like an empty chunk, so callers need to test only the size.
    if (!file.read(chunk.begin, bytes.data(), bytes.size())) bytes.clear();
    return bytes;
}

// The first character is in the lowest byte. An unknown type keeps its four characters as stored,
// whatever they are.
std::string streamType(FourCC type)
{
    if (type == fourCC("vids")) return "video";
    if (type == fourCC("auds")) return "audio";
    if (type == fourCC("txts")) return "subtitle";
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>((type >> shift) & 0xFF);
    return text;
}

// Depends on s->type, so the stream header must have been read before. The size limits cover the
// last field used: compression ends at byte 20, bitsPerSample at 16. A shorter block leaves the
// defaults, among them formatTag -1.
void readFormat(const std::vector<std::uint8_t>& f, AviStream* s)
{
    if (s->type == "video" && f.size() >= 20) {
        s->width = static_cast<std::int32_t>(u32(&f[4]));
        s->height = static_cast<std::int32_t>(u32(&f[8]));
        if (s->height < 0) s->height = -s->height;  // a top-down DIB
        s->bitCount = u16(&f[14]);
        s->compression = u32(&f[16]);
    } else if (s->type == "audio" && f.size() >= 16) {
        s->formatTag = u16(&f[0]);
        s->channels = u16(&f[2]);
        s->samplesPerSec = u32(&f[4]);
        s->avgBytesPerSec = u32(&f[8]);
        s->blockAlign = u16(&f[12]);
        s->bitsPerSample = u16(&f[14]);
        // WAVEFORMATEXTENSIBLE: the sub-format GUID at 24 begins with the format tag it stands for.
        if (s->formatTag == kWaveFormatExtensible && f.size() >= 26) s->subFormatTag = u16(&f[24]);
    }
}

// A 'strl' list: 'strh', 'strf', 'strn' and 'vprp'.
AviStream readStream(BoundedFile& file, const Chunk& list, int index, std::string* damage)
{
    AviStream s;
    s.index = index;
    ChunkWalk walk(file, list.begin, list.end);
    while (auto chunk = walk.next()) {
        if (chunk->id == fourCC("strh")) {
            const auto h = chunkBytes(file, *chunk, 48);
            // Only the header's fields are given up; the walk goes on, and the stream still gets
            // its entry, which keeps later indexes in step with the file.
            if (h.size() < 48) {
                *damage = fmt::format("stream {}: its header has {} bytes, fewer than 48", index, h.size());
                continue;
            }
            s.type = streamType(u32(&h[0]));
            s.handler = u32(&h[4]);
            s.scale = u32(&h[20]);
            s.rate = u32(&h[24]);
            s.start = u32(&h[28]);
            s.length = u32(&h[32]);
            s.sampleSize = u32(&h[44]);
        } else if (chunk->id == fourCC("strf")) {
            // 26 bytes reach just past the sub-format tag at 24, the furthest field readFormat
            // looks at.
            readFormat(chunkBytes(file, *chunk, 26), &s);
        } else if (chunk->id == fourCC("strn")) {
            const auto n = chunkBytes(file, *chunk, 256);
            // The name ends at the first zero byte, or with the bytes read when there is none.
            s.name.assign(n.begin(), std::find(n.begin(), n.end(), std::uint8_t{0}));
        } else if (chunk->id == fourCC("vprp")) {
            const auto v = chunkBytes(file, *chunk, 24);
            // The ratio is packed into one value, width in the upper half: 0x00100009 gives 16/9.
            if (v.size() >= 24) s.frameAspect = Fraction{u32(&v[20]) >> 16, u32(&v[20]) & 0xFFFF};
        }
    }
    // Does not replace an earlier message, so the first damage found is the one reported here.
    if (walk.damaged() && damage->empty()) *damage = fmt::format("stream {}: its header list is damaged", index);
    return s;
}

}  // namespace

// 50/2 becomes 25/1, while 30000/1001 stays as it is. An invalid fraction comes back unchanged,
// which also keeps a zero divisor out of the division.
Fraction Fraction::reduced() const
{
    if (!valid()) return *this;
    const std::int64_t d = std::gcd(num, den);
    return Fraction{num / d, den / d};
}

std::string Fraction::text(char separator) const
{
    return valid() ? fmt::format("{}{}{}", num, separator, den) : fmt::format("0{}0", separator);
}

std::uint32_t AviStream::codecTag() const
{
    if (type == "audio") return formatTag < 0 ? 0 : static_cast<std::uint32_t>(formatTag);
    return compression;
}

// Converting length first makes the product a double, so it cannot wrap at 32 bits. A length of
// 250 with scale 1 and rate 25 gives 10 seconds.
double AviStream::seconds() const { return rate != 0 ? double(length) * scale / rate : 0.0; }

std::string notAviReason(const std::string& path)
{
    // Opening a FIFO or a device for reading may wait for a writer: only a regular file is read.
    if (!pathStatus(path).regular) return "not a regular file";
    BoundedFile file(path);
    std::uint8_t head[12] = {};
    const std::size_t have = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), sizeof head));
    if (!file.read(0, head, have)) return "cannot be read";
    if (have == 0) return "empty (0 bytes)";
    const std::string_view bytes(reinterpret_cast<const char*>(head), have);
    if (have == 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "AVI ") return "";
    if (have < 12) return fmt::format("only {} bytes long, too short for an AVI header", have);
    struct Magic {
        std::size_t at;
        std::string_view bytes;
        const char* what;
    };
    // The last entry gives its length because a leading zero byte would otherwise end the string
    // at once. The ELF literal is split so that the E is not read as part of the hex escape.
    static constexpr Magic kMagics[] = {
        {0, "\x1A\x45\xDF\xA3", "a Matroska or WebM file"}, {4, "ftyp", "an MP4 or QuickTime file"},
        {8, "WAVE", "a WAV file"},                          {0, "OggS", "an Ogg file"},
        {0, "\x89PNG", "a PNG picture"},                    {0, "\xFF\xD8\xFF", "a JPEG picture"},
        {0, "\x7F" "ELF", "an ELF program or library"},   {0, std::string_view("\x00\x00\x01\xBA", 4), "an MPEG program stream"},
    };
    // Runs before the general RIFF test, so a WAV file is named as such and not as a RIFF file of
    // another form. All 12 bytes are present here, so every offset is in range.
    for (const Magic& m : kMagics)
        if (bytes.substr(m.at, m.bytes.size()) == m.bytes) return fmt::format("not an AVI file but {}", m.what);
    if (bytes.substr(0, 4) == "RIFF") return fmt::format("a RIFF file of form '{}', not 'AVI '", bytes.substr(8, 4));
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return std::isprint(static_cast<unsigned char>(c)) || std::isspace(static_cast<unsigned char>(c)); })) {
        std::string start(bytes);
        // Line breaks and tabs become spaces, which keeps the message on one line.
        std::replace_if(start.begin(), start.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }, ' ');
        return fmt::format("not an AVI file but text (it begins \"{}\")", start);
    }
    return fmt::format("not an AVI file: it begins {:02X}", fmt::join(head, head + 4, " "));
}

std::optional<AviHeader> readAviHeader(const std::string& path)
{
    if (!notAviReason(path).empty()) return std::nullopt;
    BoundedFile file(path);
    AviHeader header;
    // The RIFF size leaves out its own 8-byte head: a stored 1000 declares a file of 1008 bytes.
    // The sum is made in 64 bits so that a size near 4 GiB does not wrap.
    const std::uint64_t declared = 8 + std::uint64_t{*file.readU32(4)};
    if (declared > file.size())
        header.damage = fmt::format("the file is cut short: {} bytes of the {} its RIFF header declares", file.size(), declared);
    // Starts after the RIFF head and form, and stops at the nearer of the declared and the real
    // end, so a file cut short is still read as far as it goes.
    ChunkWalk top(file, 12, std::min(declared, file.size()));
    bool sawHeaderList = false;
    while (auto chunk = top.next()) {
        if (chunk->id != fourCC("LIST") || chunk->form != fourCC("hdrl")) continue;
        sawHeaderList = true;
        ChunkWalk lists(file, chunk->begin, chunk->end);
        while (auto list = lists.next())
            if (list->id == fourCC("LIST") && list->form == fourCC("strl"))
                header.streams.push_back(readStream(file, *list, static_cast<int>(header.streams.size()), &header.damage));
        if (lists.damaged() && header.damage.empty()) header.damage = "the header list is damaged";
        break;
    }
    // A file already reported as cut short keeps that message, the likelier cause of a missing
    // list.
    if (!sawHeaderList && header.damage.empty())
        header.damage = top.damaged() ? fmt::format("a damaged chunk at byte {} before the header list", top.position())
                                      : "no header list ('hdrl')";
    return header;
}

}  // namespace halvorn::cli
