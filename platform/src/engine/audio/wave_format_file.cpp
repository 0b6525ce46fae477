#include "engine/audio/wave_format_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace platform_impl {
namespace {

struct ChunkHeader {
    char id[4];
    std::uint32_t size;
};
static_assert(sizeof(ChunkHeader) == 8);

bool readHeader(std::istream& in, ChunkHeader& h)
{
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&h), sizeof h));
}

bool isId(const char id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

}  // namespace

bool readWaveFormat(const std::string& path, int stream, WAVEFORMATEX& out)
{
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "AVI ", 4) != 0)
        return false;
    // hdrl comes first in an AVI file; walk its strl lists in order, one per stream.
    ChunkHeader h{};
    char type[4];
    if (!readHeader(in, h) || !isId(h.id, "LIST") || !in.read(type, 4) || !isId(type, "hdrl"))
        return false;
    const std::uint64_t hdrlEnd = 12 + sizeof h + std::uint64_t{h.size};
    int strl = -1;
    std::uint64_t strlEnd = 0;
    std::uint64_t pos = 12 + sizeof h + 4;
    while (pos + sizeof h <= hdrlEnd) {
        in.seekg(static_cast<std::streamoff>(pos));
        if (!readHeader(in, h))
            return false;
        const std::uint64_t payload = pos + sizeof h;
        if (isId(h.id, "LIST")) {
            if (!in.read(type, 4))
                return false;
            if (isId(type, "strl")) {
                ++strl;
                strlEnd = payload + h.size;
                pos = payload + 4;  // into the list
                continue;
            }
        } else if (isId(h.id, "strf") && strl == stream && payload < strlEnd) {
            if (h.size < 16)
                return false;
            WAVEFORMATEX format{};
            if (!in.read(reinterpret_cast<char*>(&format), std::min<std::uint32_t>(h.size, sizeof format)))
                return false;
            if (h.size < sizeof format)
                format.cbSize = 0;
            out = format;
            return true;
        }
        pos = payload + h.size + (h.size & 1u);
    }
    return false;
}

}  // namespace platform_impl
