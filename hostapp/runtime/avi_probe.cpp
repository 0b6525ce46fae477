// The host's AVI header probe: is this a type-2 DV AVI file (a DV video stream beside a separate
// audio stream)? Every read is checked against the file and every chunk against its parent, so a
// damaged header gives "no" rather than a wrong answer or a read out of bounds.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "hostapp/runtime/bounded_file.h"
#include "hostapp/runtime/riff_chunks.h"
#include "hostapp/runtime/internal.h"

namespace {

using halvorn::host::BoundedFile;
using halvorn::host::Chunk;
using halvorn::host::ChunkWalk;
using halvorn::host::FourCC;
using halvorn::host::fourCC;

constexpr std::size_t kStreamHeaderSize = sizeof(AVIStreamHeader);    // 56
constexpr std::size_t kShortStreamHeaderSize = 48;                    // older writers omit rcFrame
constexpr std::size_t kCompressionOffset = 16;                        // BITMAPINFOHEADER.biCompression

bool isDvCode(FourCC code)
{
    char text[4];
    for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(code >> (8 * i))));
    for (const char* dv : {"dvsd", "dv25", "dv50", "dvhd", "dvsl", "dvh1"})
        if (std::memcmp(text, dv, 4) == 0) return true;
    return false;
}

struct StreamFacts {
    bool valid = false;
    std::uint8_t header[kStreamHeaderSize] = {};
    FourCC compression = 0;
};

FourCC headerField(const std::uint8_t* header, std::size_t offset)
{
    return std::uint32_t(header[offset]) | std::uint32_t(header[offset + 1]) << 8 |
           std::uint32_t(header[offset + 2]) << 16 | std::uint32_t(header[offset + 3]) << 24;
}

// A 'strl' list: its 'strh' (required) and, for the compression, its 'strf'.
std::optional<StreamFacts> readStreamList(BoundedFile& reader, const Chunk& list)
{
    StreamFacts facts;
    ChunkWalk walk(reader, list.begin, list.end);
    while (auto chunk = walk.next()) {
        const std::uint64_t size = chunk->end - chunk->begin;
        if (chunk->id == fourCC("strh") && !facts.valid) {
            if (size < kShortStreamHeaderSize) return std::nullopt;
            if (!reader.read(chunk->begin, facts.header, size < kStreamHeaderSize ? size : kStreamHeaderSize))
                return std::nullopt;
            facts.valid = true;
        } else if (chunk->id == fourCC("strf") && size >= kCompressionOffset + 4) {
            const auto compression = reader.readU32(chunk->begin + kCompressionOffset);
            if (!compression) return std::nullopt;
            facts.compression = *compression;
        }
    }
    if (walk.damaged() || !facts.valid) return std::nullopt;
    return facts;
}

std::int32_t probe(BoundedFile& reader, AVIStreamHeader* header)
{
    if (!reader.isOpen()) return 0;
    const auto riff = reader.readU32(0);
    const auto riffSize = reader.readU32(4);
    const auto form = reader.readU32(8);
    if (!riff || !riffSize || !form || *riff != fourCC("RIFF") || *form != fourCC("AVI ") || *riffSize < 4 ||
        *riffSize > reader.size() - 8)
        return 0;

    ChunkWalk top(reader, 12, 8 + std::uint64_t{*riffSize});
    while (auto chunk = top.next()) {
        if (chunk->id != fourCC("LIST") || chunk->form != fourCC("hdrl")) continue;
        std::optional<StreamFacts> video;
        bool hasAudio = false;
        ChunkWalk headers(reader, chunk->begin, chunk->end);
        while (auto stream = headers.next()) {
            if (stream->id != fourCC("LIST") || stream->form != fourCC("strl")) continue;
            const auto facts = readStreamList(reader, *stream);
            if (!facts) return 0;
            const FourCC type = headerField(facts->header, 0);
            if (type == fourCC("vids") && !video) video = facts;
            if (type == fourCC("auds")) hasAudio = true;
        }
        if (headers.damaged() || !video || !hasAudio) return 0;
        if (!isDvCode(headerField(video->header, 4)) && !isDvCode(video->compression)) return 0;
        std::memcpy(header, video->header, kStreamHeaderSize);
        return 1;
    }
    return 0;  // no header list, or the walk to it met a damaged chunk
}

}  // namespace

extern "C" std::int32_t IsAVIType2File(const char16_t* path, AVIStreamHeader* header)
{
    if (path == nullptr || header == nullptr) return 0;
    try {
        BoundedFile reader(Vell::MakeStdString(std::u16string(path)));
        return probe(reader, header);
    } catch (...) {
        return 0;  // out of memory for the path: the plug-in is told "not type 2", never an exception
    }
}
