// rechunkAudio: lays the audio of a muxer-written clip out again as other writers do (chunks of a
// fixed duration, a stream cut mid-frame, audio ahead of the video, idx1 entries without the
// keyframe flag, a dwStart), rewriting movi and idx1 and patching the audio's strh and strf in place.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/avigen.h"

namespace avigen::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bounds check turns a damaged file into an exception, which rechunkAudio returns as its error
// text.
std::uint32_t get32(const Bytes& b, std::size_t at) {
    if (at + 4 > b.size()) throw std::runtime_error("truncated AVI");
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);  // little-endian machines only, as the rest of the generator
    return v;
}
// No bounds check here or in put16: the offset must already lie inside b.
void put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
// Too few bytes left count as "no match" instead of throwing, so it can be asked at any offset.
bool is(const Bytes& b, std::size_t at, const char* id) { return at + 4 <= b.size() && std::memcmp(b.data() + at, id, 4) == 0; }
void append32(Bytes& out, std::uint32_t v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}
void appendId(Bytes& out, const std::string& id) { out.insert(out.end(), id.begin(), id.begin() + 4); }

// Hides avigen::Chunk from the header inside this namespace; this one carries the payload as well.
struct Chunk {
    std::string id;
    Bytes data;
    std::uint32_t flags = 0;
    double time = 0;  // seconds: where it belongs in the interleave
};

// Offsets count from the start of the file. 0 can mean "not found" because the RIFF header
// occupies that place.
struct Layout {
    std::size_t hdrl = 0, hdrlEnd = 0;    // payload range of LIST hdrl
    std::size_t movi = 0, moviEnd = 0;    // offset of the 'movi' fourcc, end of its list
    std::size_t idx1 = 0, idx1End = 0;    // payload range of idx1
    std::size_t audioStrh = 0, audioStrf = 0, videoStrh = 0;  // payload offsets (0: none)
    int audioStream = -1;
};

// Two walks: the first finds the top-level parts, the second goes through hdrl for the stream
// headers. It throws when a part that rechunkAudio needs is absent.
Layout parse(const Bytes& file) {
    if (!is(file, 0, "RIFF") || !is(file, 8, "AVI ")) throw std::runtime_error("not a RIFF AVI file");
    Layout l;
    // A declared size beyond the real end is clamped, so the walk stops at the data that exists.
    const std::size_t riffEnd = std::min<std::size_t>(file.size(), 8 + std::size_t{get32(file, 4)});
    if (riffEnd < file.size() && is(file, riffEnd, "RIFF")) throw std::runtime_error("OpenDML files are not re-chunked");
    for (std::size_t pos = 12; pos + 8 <= riffEnd;) {
        const std::uint32_t size = get32(file, pos + 4);
        if (is(file, pos, "LIST") && is(file, pos + 8, "hdrl")) {
            l.hdrl = pos + 12;
            l.hdrlEnd = pos + 8 + size;
        } else if (is(file, pos, "LIST") && is(file, pos + 8, "movi")) {
            // Kept at the fourcc, not behind it, because the chunks start 4 bytes later and the
            // header copy ends 8 bytes before.
            l.movi = pos + 8;
            l.moviEnd = pos + 8 + size;
        } else if (is(file, pos, "idx1")) {
            l.idx1 = pos + 8;
            l.idx1End = pos + 8 + size;
        }
        // RIFF chunks are padded to even length and the pad is not in the size: size 5 advances 8
        // + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1u);
    }
    if (l.hdrl == 0 || l.movi == 0 || l.idx1 == 0) throw std::runtime_error("no hdrl, movi or idx1");
    int stream = -1;
    std::string type;
    for (std::size_t pos = l.hdrl; pos + 8 <= l.hdrlEnd;) {
        const std::uint32_t size = get32(file, pos + 4);
        if (is(file, pos, "LIST")) {
            if (is(file, pos + 8, "strl")) ++stream;
            // Steps over the list's 12-byte head instead of its whole size, so nested chunks are
            // visited by the same flat loop. Each strl met on the way starts the next stream
            // number.
            pos += 12;  // into the list
            continue;
        }
        if (is(file, pos, "strh")) {
            type.assign(reinterpret_cast<const char*>(file.data() + pos + 8), 4);
            // The first audio stream is the one laid out again. Its strh has to come before its
            // strf, as AVI orders them, since the strf is recognised by the stream number set
            // here.
            if (type == "auds" && l.audioStream < 0) {
                l.audioStream = stream;
                l.audioStrh = pos + 8;
            }
            if (type == "vids" && l.videoStrh == 0) l.videoStrh = pos + 8;
        } else if (is(file, pos, "strf") && stream == l.audioStream && l.audioStrf == 0) {
            l.audioStrf = pos + 8;
        }
        pos += 8 + size + (size & 1u);
    }
    if (l.audioStream < 0 || l.audioStrf == 0) throw std::runtime_error("no audio stream to re-chunk");
    return l;
}

}  // namespace

// The file is read whole and the result built in memory; the path is opened for writing at the
// very end, so an error found before that leaves the clip as it was.
std::string rechunkAudio(const std::string& path, const ClipOptions& o) {
    try {
        Bytes file;
        {
            std::ifstream in(path, std::ios::binary);
            if (!in) return "cannot open " + path;
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const Layout l = parse(file);
        char audioId[5];
        // Chunk ids carry the stream number in two digits: stream 1 gives "01wb".
        std::snprintf(audioId, sizeof audioId, "%02dwb", l.audioStream);

        // strh: scale 20, rate 24, start 28, length 32, buffer size 36, sample size 44. strf (WAVEFORMATEX):
        // nAvgBytesPerSec 8, nBlockAlign 12.
        const std::uint32_t sampleSize = get32(file, l.audioStrh + 44);
        std::uint32_t byteRate = get32(file, l.audioStrf + 8);
        // The low 16 bits are the format tag: 1 is PCM and 3 is float.
        const bool compressed = get32(file, l.audioStrf) % 65536 != 1 && get32(file, l.audioStrf) % 65536 != 3;
        if ((o.audioCutBytes > 0 || o.audioTrimBytes > 0) && !compressed) return "only compressed audio is cut mid-frame";
        const double frameSeconds = l.videoStrh != 0 ? static_cast<double>(get32(file, l.videoStrh + 20)) /
                                                           get32(file, l.videoStrh + 24)
                                                     : 0;

        // The chunks of movi in order, with their idx1 flags (the entries follow the chunks' order).
        std::vector<Chunk> video, audio;
        Bytes audioBytes;
        std::vector<std::uint32_t> audioSizes;
        std::size_t entry = l.idx1;
        for (std::size_t pos = l.movi + 4; pos + 8 <= l.moviEnd;) {
            const std::uint32_t size = get32(file, pos + 4);
            const std::string id(reinterpret_cast<const char*>(file.data() + pos), 4);
            std::uint32_t flags = 0;
            // An index entry is used up only when its id matches the chunk. A chunk without an
            // entry gets flags 0 and leaves the entry for a later one.
            if (entry + 16 <= l.idx1End && std::memcmp(file.data() + entry, id.data(), 4) == 0) {
                flags = get32(file, entry + 4);
                entry += 16;
            }
            const auto* data = file.data() + pos + 8;
            if (id == audioId) {
                // The payloads are joined into one byte stream so that new boundaries can fall
                // anywhere; the old sizes are kept for the case where the muxer's boundaries stay.
                audioBytes.insert(audioBytes.end(), data, data + size);
                audioSizes.push_back(size);
            } else if (id[0] != 'i' && id != "JUNK") {
                // The time is the chunk's position times the frame duration: at 25 fps the chunk
                // with index 10 stands at 0.4 s. Empty chunks of dropped frames are counted too,
                // so later pictures keep their time.
                video.push_back({id, Bytes(data, data + size), flags, frameSeconds * static_cast<double>(video.size())});
            }
            pos += 8 + size + (size & 1u);
        }
        if (byteRate == 0 && sampleSize == 0) {
            // VBR (one frame a chunk, no byte rate): the average over the stream's duration in its strh.
            const double seconds = static_cast<double>(get32(file, l.audioStrh + 32)) * get32(file, l.audioStrh + 20) /
                                   std::max<std::uint32_t>(get32(file, l.audioStrh + 24), 1u);
            // For example, length 100, scale 1152 and rate 48000 make 2.4 s; 38400 bytes then give
            // 16000 bytes per second.
            if (seconds > 0) byteRate = static_cast<std::uint32_t>(std::llround(static_cast<double>(audioBytes.size()) / seconds));
        }
        if (byteRate == 0) return "the audio has no byte rate";
        // Clamped to the bytes there are, which keeps the later subtractions of cut from wrapping
        // below zero.
        const std::size_t cut = std::min<std::size_t>(static_cast<std::size_t>(std::max(o.audioCutBytes, 0)), audioBytes.size());
        // The trim shortens the last chunk (the boundaries past the new end go below).
        audioBytes.resize(audioBytes.size() - std::min<std::size_t>(static_cast<std::size_t>(std::max(o.audioTrimBytes, 0)),
                                                                    audioBytes.size() - cut));

        // The new audio chunks: the muxer's boundaries (the first one shortened by the cut), or fixed durations.
        const bool byBytes = compressed && (o.audioChunkSeconds > 0 || (sampleSize != 0 && cut > 0));
        // Byte-indexed audio may be split anywhere; otherwise a chunk of fixed duration has to
        // hold whole blocks. The minimum of 1 avoids a division by zero.
        const std::uint32_t blockAlign = byBytes ? 1u : std::max<std::uint32_t>(get32(file, l.audioStrf + 12) % 65536, 1u);
        std::vector<std::size_t> bounds{0};
        if (o.audioChunkSeconds > 0) {
            // Rounded down to whole blocks: 0.03 s at 44100 bytes per second is 1323 bytes, with
            // blocks of 4 it becomes 1320. At least one block is taken, or the loop below would
            // never advance.
            const auto step = std::max<std::size_t>(
                static_cast<std::size_t>(std::llround(o.audioChunkSeconds * byteRate)) / blockAlign * blockAlign, blockAlign);
            for (std::size_t b = step; b < audioBytes.size() - cut; b += step) bounds.push_back(b);
        } else {
            std::size_t b = 0;
            for (const std::uint32_t size : audioSizes) {
                b += size;
                // Old boundaries move forward by the cut, and those at or beyond the new end are
                // dropped. Sizes 400, 400, 400 with cut 100 and trim 50 leave 1050 bytes and the
                // bounds 0, 300, 700, 1050, so chunks of 300, 400 and 350.
                if (b > cut && b - cut < audioBytes.size() - cut) bounds.push_back(b - cut);
            }
        }
        bounds.push_back(audioBytes.size() - cut);
        std::uint32_t largest = 0;
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            // Equal bounds come from empty chunks or from audio with no bytes left; they make no
            // chunk.
            if (bounds[i + 1] <= bounds[i]) continue;
            const auto* from = audioBytes.data() + cut + bounds[i];
            // 0x10 is the AVI keyframe flag. The time counts from the first byte after the cut,
            // less the lead: with a lead of 0.5 the chunk for 1 s stands at 0.5 s, and early
            // chunks get negative times that sort before the first picture.
            Chunk c{audioId, Bytes(from, from + (bounds[i + 1] - bounds[i])), o.audioIndexUnflagged ? 0u : 0x10u,
                    static_cast<double>(bounds[i]) / byteRate - o.audioLeadSeconds};
            largest = std::max(largest, static_cast<std::uint32_t>(c.data.size()));
            audio.push_back(std::move(c));
        }

        // Interleave by time; audio first where they meet (merge takes the second range only when it is earlier).
        std::vector<Chunk> chunks;
        // Both ranges are already in time order, as merge requires. The payloads are moved out, so
        // afterwards audio is good for its element count and no longer for its contents.
        std::merge(std::make_move_iterator(audio.begin()), std::make_move_iterator(audio.end()),
                   std::make_move_iterator(video.begin()), std::make_move_iterator(video.end()), std::back_inserter(chunks),
                   [](const Chunk& a, const Chunk& b) { return a.time < b.time; });

        // Everything before the movi list's own 8-byte head. It is a prefix of the file, so the
        // offsets found by parse stay valid in it.
        Bytes header(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(l.movi - 8));
        const std::size_t strh = l.audioStrh, strf = l.audioStrf;
        const std::uint32_t total = static_cast<std::uint32_t>(audioBytes.size() - cut);
        if (byBytes) {
            // With scale 1 and the byte rate as rate, one unit of the stream is one byte, so the
            // length below is the byte total.
            put32(header, strh + 20, 1);
            put32(header, strh + 24, byteRate);
            put32(header, strh + 44, 1);
            put16(header, strf + 12, 1);
            put32(header, strh + 32, total);
        } else if (sampleSize != 0) {
            // Length in whole sample blocks; a partial block at the end is not counted.
            put32(header, strh + 32, total / sampleSize);
        } else {
            // Without a sample size each chunk is one unit, so the length is the number of chunks
            // just made.
            put32(header, strh + 32, static_cast<std::uint32_t>(audio.size()));
        }
        // Stored as given, in units of the scale set above: for byte-indexed audio that means
        // bytes.
        put32(header, strh + 28, static_cast<std::uint32_t>(o.audioStart));
        put32(header, strh + 36, largest);

        Bytes movi, index;
        appendId(movi, "movi");
        for (const Chunk& c : chunks) {
            appendId(index, c.id);
            append32(index, c.flags);
            // Offset of the chunk's head counted from the 'movi' fourcc, so it must be taken
            // before the chunk is appended. The first chunk is at 4; if it holds 5 bytes, the next
            // is at 4 + 8 + 5 + 1 = 18.
            append32(index, static_cast<std::uint32_t>(movi.size()));
            append32(index, static_cast<std::uint32_t>(c.data.size()));
            appendId(movi, c.id);
            append32(movi, static_cast<std::uint32_t>(c.data.size()));
            movi.insert(movi.end(), c.data.begin(), c.data.end());
            if (c.data.size() & 1u) movi.push_back(0);
        }
        Bytes out = std::move(header);
        appendId(out, "LIST");
        // The list size includes the fourcc, which is already the start of movi.
        append32(out, static_cast<std::uint32_t>(movi.size()));
        out.insert(out.end(), movi.begin(), movi.end());
        appendId(out, "idx1");
        append32(out, static_cast<std::uint32_t>(index.size()));
        out.insert(out.end(), index.begin(), index.end());
        // Set last, when the final length is known; the RIFF size leaves out its own 8-byte head.
        put32(out, 4, static_cast<std::uint32_t>(out.size() - 8));

        std::ofstream write(path, std::ios::binary | std::ios::trunc);
        if (!write.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size())))
            return "cannot rewrite " + path;
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace avigen::detail
