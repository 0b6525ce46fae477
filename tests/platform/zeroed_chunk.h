// A clip with the data of one of its video chunks zeroed, so that the picture of that chunk does
// not decode (no JPEG marker, no H.264 start code), the chunk's size and index entry kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/avigen.h"
#include "tests/support/corrupt_corpus.h"

namespace platform_testing {

// intact with video chunk `chunk` zeroed, written once under key.
inline std::string clipWithZeroedChunk(const std::string& intact, const std::string& key, int chunk)
{
    return avigen::cachedFile(key, [&](const std::string& path) {
        std::ifstream in(intact, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string name = "movi/00dc#" + std::to_string(chunk);
        for (const corrupt::ChunkAt& found : corrupt::riffChunks(bytes)) {
            if (found.name != name) continue;
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(found.offset + 8), found.size, std::uint8_t{0});
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            return out ? std::string() : "cannot write " + path;
        }
        return "no chunk " + name + " in " + intact;
    });
}

}  // namespace platform_testing
