// Walking the chunks of a RIFF file read through a BoundedFile: the host's AVI header probe and
// halvorn-host's header reader. Every chunk is checked against its parent, so a damaged file ends
// the walk rather than leading a read out of bounds. Header-only, like bounded_file.h.
#pragma once

#include <cstdint>
#include <optional>

#include "hostapp/runtime/bounded_file.h"

namespace halvorn::host {

using FourCC = std::uint32_t;

constexpr FourCC fourCC(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// One chunk: its id, and where its data begins and ends. For a LIST, `form` is the list type
// and the data begins after it.
struct Chunk {
    FourCC id;
    FourCC form;
    std::uint64_t begin;
    std::uint64_t end;
};

// Walks the chunks of [begin, end). next() yields chunks until the range is used up; a chunk that
// does not fit ends the walk and marks it damaged.
class ChunkWalk {
public:
    ChunkWalk(BoundedFile& reader, std::uint64_t begin, std::uint64_t end) : reader_(reader), at_(begin), end_(end) {}

    std::optional<Chunk> next()
    {
        if (damaged_ || end_ - at_ < 8) return std::nullopt;  // fewer than 8 bytes left: padding, not a chunk
        const auto id = reader_.readU32(at_);
        const auto size = reader_.readU32(at_ + 4);
        if (!id || !size || *size > end_ - (at_ + 8)) return fail();
        Chunk chunk{*id, 0, at_ + 8, at_ + 8 + *size};
        if (*id == fourCC("LIST")) {
            const auto form = *size >= 4 ? reader_.readU32(chunk.begin) : std::nullopt;
            if (!form) return fail();
            chunk.form = *form;
            chunk.begin += 4;
        }
        at_ = chunk.end + (*size & 1);  // chunks are padded to even sizes
        if (at_ > end_) at_ = end_;     // a missing pad byte at the very end is harmless
        return chunk;
    }
    bool damaged() const { return damaged_; }
    std::uint64_t position() const { return at_; }  // where the walk stands (or stopped)

private:
    std::optional<Chunk> fail()
    {
        damaged_ = true;
        return std::nullopt;
    }
    BoundedFile& reader_;
    std::uint64_t at_;
    std::uint64_t end_;
    bool damaged_ = false;
};

}  // namespace halvorn::host
