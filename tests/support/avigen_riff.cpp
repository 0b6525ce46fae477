// Minimal RIFF walking over AVI files: listing the movi chunks and patching the raw video header.
#include "tests/support/avigen.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace avigen {
namespace {

// Walks the chunk tree of an AVI file by reading headers and seeking over payloads, so large
// payloads are not loaded. The functions that need the structure pass walk a visitor, which
// collects chunks or remembers a file offset. The patchers search first and then overwrite a few
// bytes in place, so no chunk moves or changes size. They report failure as a non-empty string,
// while moviChunks throws. The clip writers at the end let writeClip produce a PCM file, then
// alter its header or tail.
struct Header {
    char id[4];
    std::uint32_t size;  // little-endian on disk; this code runs on little-endian machines only
};
static_assert(sizeof(Header) == 8);

bool is(const char id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

// Calls visit(header, payload offset, list type or "", parent list type) for every chunk between
// begin and end, descending into LIST chunks (the visitor returns false to skip a list's contents).
using Visitor = std::function<bool(const Header&, std::uint64_t, const std::string&, const std::string&)>;

void walk(std::istream& in, std::uint64_t begin, std::uint64_t end, const std::string& parent, const Visitor& visit) {
    std::uint64_t pos = begin;
    while (pos + sizeof(Header) <= end) {
        Header h{};
        // Seeks afresh for each header because the visitor or a nested walk may have moved the
        // read position.
        in.seekg(static_cast<std::streamoff>(pos));
        if (!in.read(reinterpret_cast<char*>(&h), sizeof h)) throw std::runtime_error("truncated RIFF chunk");
        const std::uint64_t payload = pos + sizeof h;
        // Payloads are padded to an even length that the size field leaves out: with payload 20
        // and size 5 the next header is at 26, not 25.
        const std::uint64_t next = payload + h.size + (h.size & 1u);
        if (is(h.id, "LIST") || is(h.id, "RIFF")) {
            char type[4] = {};
            if (!in.read(type, 4)) throw std::runtime_error("truncated RIFF list");
            const std::string listType(type, 4);
            // The list type fills the first four payload bytes, so children start after it.
            // Clamping to end stops a list whose declared size runs past its parent or the end of
            // the file.
            if (visit(h, payload, listType, parent)) walk(in, payload + 4, std::min(next, end), listType, visit);
        } else {
            visit(h, payload, "", parent);
        }
        pos = next;
    }
}

std::uint64_t fileSize(std::istream& in) {
    in.seekg(0, std::ios::end);
    return static_cast<std::uint64_t>(in.tellg());
}

}  // namespace

std::vector<Chunk> moviChunks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<Chunk> chunks;
    walk(in, 0, fileSize(in), "", [&](const Header& h, std::uint64_t, const std::string& listType, const std::string& parent) {
        // A non-empty list type marks a list. Entering all but the header list reaches movi and
        // the rec lists inside it.
        if (!listType.empty()) return listType != "hdrl";
        const bool inMovi = parent == "movi" || parent == "rec ";
        if (inMovi && h.id[0] != 'i' && h.id[0] != 'J') chunks.push_back({std::string(h.id, 4), h.size});  // not ix##, JUNK
        return false;
    });
    return chunks;
}

namespace detail {

std::string setRawBottomUp(const std::string& path, int height) {
    try {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file) return "cannot reopen " + path;
        // Carries the type from a strh to the strf after it; the search relies on that order.
        std::string streamType;
        std::int64_t biHeightAt = -1;
        walk(file, 0, fileSize(file), "", [&](const Header& h, std::uint64_t payload, const std::string& listType, const std::string&) {
            // Once the offset is known no further list is entered, so a later video stream is left
            // alone.
            if (!listType.empty()) return listType != "movi" && biHeightAt < 0;
            if (is(h.id, "strh") && h.size >= 4) {
                char type[4] = {};
                file.seekg(static_cast<std::streamoff>(payload));
                file.read(type, 4);
                streamType.assign(type, 4);
            } else if (is(h.id, "strf") && streamType == "vids" && biHeightAt < 0 && h.size >= 12) {
                biHeightAt = static_cast<std::int64_t>(payload) + 8;  // biSize, biWidth, then biHeight
            }
            return false;
        });
        if (biHeightAt < 0) return "no video format chunk in " + path;
        const std::int32_t positive = height;
        // Clears a failure that a short read in the visitor may have left, which would block the
        // seek. The seek itself is needed when an fstream switches from reading to writing.
        file.clear();
        file.seekp(biHeightAt);
        if (!file.write(reinterpret_cast<const char*>(&positive), sizeof positive)) return "cannot patch " + path;
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Turns an extensible wave format into the plain one its sub-format names. A file without such a
// format is left alone and counts as success, whereas the other two patchers report a missing
// stream as an error.
std::string setPlainWaveFormat(const std::string& path) {
    try {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file) return "cannot reopen " + path;
        std::string streamType;
        std::int64_t formatAt = -1;
        walk(file, 0, fileSize(file), "", [&](const Header& h, std::uint64_t payload, const std::string& listType, const std::string&) {
            if (!listType.empty()) return listType != "movi" && formatAt < 0;
            if (is(h.id, "strh") && h.size >= 4) {
                char type[4] = {};
                file.seekg(static_cast<std::streamoff>(payload));
                file.read(type, 4);
                streamType.assign(type, 4);
            } else if (is(h.id, "strf") && streamType == "auds" && formatAt < 0 && h.size >= 40) {
                formatAt = static_cast<std::int64_t>(payload);
            }
            return false;
        });
        if (formatAt < 0) return "";  // no extensible format to rewrite
        std::uint16_t tag = 0;
        std::uint16_t subFormatTag = 0;  // the first two bytes of the SubFormat GUID name the plain tag
        file.clear();
        file.seekg(formatAt);
        file.read(reinterpret_cast<char*>(&tag), sizeof tag);
        file.seekg(formatAt + 24);
        file.read(reinterpret_cast<char*>(&subFormatTag), sizeof subFormatTag);
        if (!file) return "cannot read the audio format of " + path;
        if (tag != 0xFFFE) return "";
        const std::uint16_t noExtension = 0;
        file.seekp(formatAt);
        file.write(reinterpret_cast<const char*>(&subFormatTag), sizeof subFormatTag);
        // Offset 16 holds the count of extra format bytes; zero tells readers to ignore the
        // extension still sitting in the chunk.
        file.seekp(formatAt + 16);
        file.write(reinterpret_cast<const char*>(&noExtension), sizeof noExtension);
        if (!file) return "cannot patch " + path;
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Overwrites only the length field of the audio stream header. The 36-byte minimum in the visitor
// ensures that the four bytes at offset 32 exist.
std::string setAudioLength(const std::string& path, std::uint32_t length) {
    try {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        if (!file) return "cannot reopen " + path;
        std::int64_t lengthAt = -1;
        walk(file, 0, fileSize(file), "", [&](const Header& h, std::uint64_t payload, const std::string& listType, const std::string&) {
            if (!listType.empty()) return listType != "movi" && lengthAt < 0;
            char type[4] = {};
            if (is(h.id, "strh") && h.size >= 36 && file.seekg(static_cast<std::streamoff>(payload)).read(type, 4) &&
                is(type, "auds"))
                lengthAt = static_cast<std::int64_t>(payload) + 32;  // dwLength
            return false;
        });
        if (lengthAt < 0) return "no audio stream header in " + path;
        file.clear();
        file.seekp(lengthAt);
        if (!file.write(reinterpret_cast<const char*>(&length), sizeof length)) return "cannot patch " + path;
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace detail

namespace {
// 16-bit stereo PCM at 44.1 kHz, audio only.
std::string writePcmClip(const std::string& path, double seconds) {
    ClipOptions options;
    options.video = Video::None;
    options.audio = Audio::PcmS16;
    options.sampleRate = 44100;
    options.audioSeconds = seconds;
    return writeClip(path, options);
}
}  // namespace

// Stores the number of movi chunks as the audio length instead of the sample count. 3.97 s at
// 44100 Hz is 175077 samples, which the writer feeds in 171 blocks of up to 1024.
std::string writeChunkCountedPcmClip(const std::string& path) {
    if (std::string error = writePcmClip(path, 3.97); !error.empty()) return error;
    try {
        return detail::setAudioLength(path, static_cast<std::uint32_t>(moviChunks(path).size()));
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string writeUnindexedShortPcmClip(const std::string& path) {
    if (std::string error = writePcmClip(path, 1.0); !error.empty()) return error;
    try {
        // Zero can mean not found because offset 0 holds the RIFF header.
        std::uint64_t indexAt = 0;
        {
            // The inner scope closes this stream before the file is resized.
            std::ifstream in(path, std::ios::binary);
            walk(in, 0, fileSize(in), "", [&](const Header& h, std::uint64_t payload, const std::string& listType, const std::string&) {
                if (listType == "AVI ") return true;
                if (is(h.id, "idx1")) indexAt = payload - sizeof h;
                return false;
            });
        }
        if (indexAt == 0) return "no idx1 in " + path;
        std::filesystem::resize_file(path, indexAt);
        // The RIFF size still counts the bytes just cut off; walk copes by clamping to the real
        // file size. The clip has 44100 samples, so the header states one too few.
        return detail::setAudioLength(path, 44100 - 1);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace avigen
