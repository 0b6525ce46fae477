// The corrupt-file corpus: mutations of generated clips, each written as a file of its own.
#include "tests/support/corrupt_corpus.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>

namespace corrupt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Byte offsets inside the headers the mutations touch (published AVI and wave layouts).
constexpr std::uint64_t kAvihMicroSecPerFrame = 0, kAvihTotalFrames = 16, kAvihWidth = 32, kAvihHeight = 36;
// The strh payload opens with the four-character stream type, and rcFrame at 48 is four 16-bit
// values: left, top, right, bottom.
constexpr std::uint64_t kStrhScale = 20, kStrhRate = 24, kStrhLength = 32, kStrhFrame = 48;
constexpr std::uint64_t kBiWidth = 4, kBiHeight = 8;
constexpr std::uint64_t kWaveTag = 0, kWaveChannels = 2, kWaveBits = 14;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Gives 0 when the four bytes would pass the end, so a caller must accept 0 as an answer. The
// memcpy allows any alignment and takes the bytes in host order, which matches the file on a
// little-endian machine.
std::uint32_t readU32(const Bytes& bytes, std::uint64_t at)
{
    std::uint32_t value = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

std::uint16_t readU16(const Bytes& bytes, std::uint64_t at)
{
    std::uint16_t value = 0;
    if (at + 2 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// Unlike readU32, this throws when out of range. A patch that silently missed would leave an
// intact clip filed under the name of a broken one.
void writeU32(Bytes& bytes, std::uint64_t at, std::uint32_t value)
{
    if (at + 4 > bytes.size()) throw std::runtime_error("corrupt corpus: patch beyond the clip");
    std::memcpy(bytes.data() + at, &value, 4);
}

void writeU16(Bytes& bytes, std::uint64_t at, std::uint16_t value)
{
    if (at + 2 > bytes.size()) throw std::runtime_error("corrupt corpus: patch beyond the clip");
    std::memcpy(bytes.data() + at, &value, 2);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("corrupt corpus: cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("corrupt corpus: cannot write " + path.string());
}

// The chunks of one clip, found by name.
class Layout {
public:
    explicit Layout(const Bytes& bytes) : chunks_(riffChunks(bytes))
    {
        // The map holds pointers into chunks_, so that vector must not change once the map is
        // filled, and a Layout should be passed by reference rather than copied.
        for (const ChunkAt& chunk : chunks_) byName_[chunk.name] = &chunk;
    }
    const std::vector<ChunkAt>& chunks() const { return chunks_; }

    // The reference lives as long as this Layout. A missing name throws, so a change in the clip
    // generator stops the corpus instead of dropping a case.
    const ChunkAt& at(const std::string& name) const
    {
        const auto found = byName_.find(name);
        if (found == byName_.end()) throw std::runtime_error("corrupt corpus: the clip has no chunk " + name);
        return *found->second;
    }
    // Skips the id and the size. For a list this is the position of its four-byte type, not of its
    // first child.
    std::uint64_t payload(const std::string& name) const { return at(name).offset + 8; }

    // The strl list whose strh names this stream type ("vids", "auds").
    std::string streamList(const Bytes& bytes, const char* type) const
    {
        for (const ChunkAt& chunk : chunks_) {
            if (chunk.listType != "strl") continue;
            const std::string strh = chunk.name + "/strh";
            const auto found = byName_.find(strh);
            // The name prefix comes from the strl itself, so a second stream is looked up as
            // "hdrl/strl#1/strh". The type is the first field of the strh payload, hence the
            // compare right after the 8-byte header.
            if (found != byName_.end() && std::memcmp(bytes.data() + found->second->offset + 8, type, 4) == 0)
                return chunk.name;
        }
        throw std::runtime_error(std::string("corrupt corpus: the clip has no ") + type + " stream");
    }

private:
    std::vector<ChunkAt> chunks_;
    std::map<std::string, const ChunkAt*> byName_;
};

void walk(const Bytes& bytes, std::uint64_t begin, std::uint64_t end, const std::string& parent,
          std::vector<ChunkAt>& out)
{
    // Counts names within one list only, so numbering starts afresh for each parent.
    std::map<std::string, int> seen;
    for (std::uint64_t at = begin; at + 8 <= end;) {
        ChunkAt chunk;
        chunk.id.assign(reinterpret_cast<const char*>(bytes.data() + at), 4);
        chunk.size = readU32(bytes, at + 4);
        chunk.offset = at;
        const bool list = chunk.id == "LIST" || chunk.id == "RIFF";
        if (list && at + 12 <= end) chunk.listType.assign(reinterpret_cast<const char*>(bytes.data() + at + 8), 4);
        const std::string base = list ? chunk.listType : chunk.id;
        // The first chunk of a name gets no suffix and later ones count from 1: three 00dc chunks
        // in movi become "movi/00dc", "movi/00dc#1" and "movi/00dc#2". The mutations look chunks
        // up by these names.
        const int n = seen[base]++;
        chunk.name = (parent.empty() ? "" : parent + "/") + base + (n > 0 ? "#" + std::to_string(n) : "");
        // Chunks are aligned to two bytes, and the pad byte is not part of the size: a chunk at 0
        // with size 5 puts the next one at 0 + 8 + 5 + 1 = 14. The sum is 64-bit, so a size near
        // 2^32 cannot wrap round to a small position.
        const std::uint64_t next = at + 8 + chunk.size + (chunk.size & 1u);
        if (next > end + 1) break;  // a chunk that does not fit ends the walk (a missing pad byte is fine)
        out.push_back(chunk);
        // Children start after the 12 bytes of id, size and list type. The end is clamped because
        // next may be one past it when the pad byte is missing. RIFF passes an empty parent, so
        // names begin at "hdrl" or "movi" and not at "AVI ".
        if (list) walk(bytes, at + 12, std::min(next, end), chunk.id == "RIFF" ? "" : chunk.name, out);
        at = next;
    }
}

// Collects the cases of one base clip under a name prefix ("raw: ...").
class Writer {
public:
    // Keeps a reference to the caller's vector, which must outlive the Writer.
    Writer(fs::path folder, std::vector<Case>& cases) : folder_(std::move(folder)), cases_(cases) {}

    void add(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = folder_ / fileName(name);
        // Written before it is recorded, so a failed write throws without leaving a case that has
        // no file.
        writeFile(path, bytes);
        cases_.push_back({name, path.string()});
    }
    // Records a path without creating anything, for cases that are not plain files or that need a
    // file name of their own.
    void addPath(const std::string& name, const fs::path& path) { cases_.push_back({name, path.string()}); }
    fs::path pathFor(const std::string& fileNameText) const { return folder_ / fileNameText; }

private:
    // A file name from the case name: letters, digits and '-' only, numbered to stay unique.
    std::string fileName(const std::string& name)
    {
        // The number is the count of cases so far, including those from addPath. It is what keeps
        // names apart when different punctuation turns into the same dashes. "raw: intact" as the
        // first case becomes "0-raw--intact.avi".
        std::string text = std::to_string(cases_.size()) + "-";
        // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
        for (const char c : name) text += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        return text + ".avi";
    }

    fs::path folder_;
    std::vector<Case>& cases_;
};

using Mutation = std::function<void(Bytes&)>;

// Works on a copy, so each case carries only its own damage and the offsets in the Layout of the
// base stay valid for the next one.
Bytes mutated(const Bytes& base, const Mutation& mutation)
{
    Bytes bytes = base;
    mutation(bytes);
    return bytes;
}

// The size must not exceed that of the base, as the end iterator is formed without a check.
Bytes truncated(const Bytes& base, std::uint64_t size) { return Bytes(base.begin(), base.begin() + std::ptrdiff_t(size)); }

// Truncations at every chunk boundary and in the middle of every chunk's data.
void addTruncations(Writer& writer, const std::string& prefix, const Bytes& base, const Layout& layout,
                    bool boundaries)
{
    // Holds the lengths already used. A list's middle can fall on a length that another chunk also
    // gives, and such a duplicate is written once, under the first name that reaches it.
    std::set<std::uint64_t> done{0, base.size()};  // 0 is the empty file, the full size the intact clip
    for (const ChunkAt& chunk : layout.chunks()) {
        if (chunk.id == "RIFF") continue;
        if (boundaries && done.insert(chunk.offset).second)
            writer.add(prefix + "truncated before " + chunk.name, truncated(base, chunk.offset));
        // For a 9216-byte frame this keeps the header and 4608 bytes of data. Sizes 0 and 1 are
        // left out below, because their middle would be the end of the header with no data kept.
        const std::uint64_t middle = chunk.offset + 8 + chunk.size / 2;
        if (chunk.size >= 2 && middle < base.size() && done.insert(middle).second)
            writer.add(prefix + "truncated inside " + chunk.name, truncated(base, middle));
    }
}

void addStructureCases(Writer& writer, const Bytes& base)
{
    const Layout layout(base);
    // The streams are found by type and not by position, and all these offsets are resolved before
    // the first case is written.
    const std::string video = layout.streamList(base, "vids");
    const std::string audio = layout.streamList(base, "auds");
    const std::uint64_t avih = layout.payload("hdrl/avih");
    const std::uint64_t videoStrh = layout.payload(video + "/strh"), videoStrf = layout.payload(video + "/strf");
    const std::uint64_t audioStrh = layout.payload(audio + "/strh"), audioStrf = layout.payload(audio + "/strf");
    const std::string p = "raw: ";

    writer.add(p + "intact", base);
    addTruncations(writer, p, base, layout, true);

    const ChunkAt& idx1 = layout.at("idx1");
    // The chunk keeps its id and size, so the index is still found but each entry in it is zero.
    writer.add(p + "idx1 zeroed", mutated(base, [&](Bytes& b) {
                   std::fill_n(b.begin() + std::ptrdiff_t(idx1.offset + 8), idx1.size, std::uint8_t{0});
               }));
    // Only the id changes. The size still leads to the next chunk, so the rest of the file can be
    // walked as before.
    writer.add(p + "idx1 missing (renamed JUNK)",
               mutated(base, [&](Bytes& b) { std::memcpy(b.data() + idx1.offset, "JUNK", 4); }));

    // Patches only the size field, four bytes into the chunk header. The data and the file length
    // stay as they were, so the header claims more than the file holds.
    const auto sizePastEnd = [&](const std::string& chunk, std::uint32_t size) {
        writer.add(p + "size past the end: " + chunk,
                   mutated(base, [&](Bytes& b) { writeU32(b, layout.at(chunk).offset + 4, size); }));
    };
    // As a signed 32-bit number 0xFFFFFFF0 is -16, while 0x7FFFFFF0 below stays positive, so the
    // two values exercise different arithmetic in a reader.
    sizePastEnd("AVI ", 0xFFFFFFF0u);
    sizePastEnd("hdrl", 0xFFFFFFF0u);
    sizePastEnd(video + "/strf", 0x7FFFFFF0u);
    sizePastEnd(audio + "/strf", 0x7FFFFFF0u);
    sizePastEnd("movi", 0xFFFFFFF0u);
    sizePastEnd("movi/00dc", 0x7FFFFFF0u);
    sizePastEnd("movi/01wb", 0x7FFFFFF0u);
    sizePastEnd("idx1", 0x7FFFFFF0u);

    // Writes the same dimensions to avih, strf and the strh frame rectangle, so a reader meets
    // them whichever header it uses. The frame data keeps its original size.
    const auto dimensions = [&](std::uint32_t width, std::uint32_t height) {
        return mutated(base, [&](Bytes& b) {
            writeU32(b, avih + kAvihWidth, width);
            writeU32(b, avih + kAvihHeight, height);
            writeU32(b, videoStrf + kBiWidth, width);
            writeU32(b, videoStrf + kBiHeight, height);
            // Right and bottom of the rectangle, which have 16 bits each; 65535 is the largest
            // value that fits.
            writeU16(b, videoStrh + kStrhFrame + 4, static_cast<std::uint16_t>(width));
            writeU16(b, videoStrh + kStrhFrame + 6, static_cast<std::uint16_t>(height));
        });
    };
    // The other dimension stays that of structureClip, so only one is wrong. Change these literals
    // along with its width and height.
    writer.add(p + "width 0", dimensions(0, 48));
    writer.add(p + "height 0", dimensions(64, 0));
    writer.add(p + "65535 x 65535", dimensions(65535, 65535));

    // The rate is stored twice, as rate over scale in strh and as microseconds per frame in avih.
    // Both are cleared, so neither can stand in for the other.
    writer.add(p + "frame rate 0", mutated(base, [&](Bytes& b) {
                   writeU32(b, videoStrh + kStrhRate, 0);
                   writeU32(b, avih + kAvihMicroSecPerFrame, 0);
               }));
    writer.add(p + "frame scale 0", mutated(base, [&](Bytes& b) { writeU32(b, videoStrh + kStrhScale, 0); }));
    // Both frame counts change together, while the frames in movi and their idx1 entries remain.
    writer.add(p + "video dwLength 0", mutated(base, [&](Bytes& b) {
                   writeU32(b, videoStrh + kStrhLength, 0);
                   writeU32(b, avih + kAvihTotalFrames, 0);
               }));
    writer.add(p + "video dwLength 2^32-1", mutated(base, [&](Bytes& b) {
                   writeU32(b, videoStrh + kStrhLength, 0xFFFFFFFFu);
                   writeU32(b, avih + kAvihTotalFrames, 0xFFFFFFFFu);
               }));
    writer.add(p + "audio dwLength 0", mutated(base, [&](Bytes& b) { writeU32(b, audioStrh + kStrhLength, 0); }));
    writer.add(p + "audio dwLength 2^32-1",
               mutated(base, [&](Bytes& b) { writeU32(b, audioStrh + kStrhLength, 0xFFFFFFFFu); }));

    writer.add(p + "audio 0 channels", mutated(base, [&](Bytes& b) { writeU16(b, audioStrf + kWaveChannels, 0); }));
    writer.add(p + "audio 0 bits", mutated(base, [&](Bytes& b) { writeU16(b, audioStrf + kWaveBits, 0); }));
    // Only the two tag bytes change. The strf chunk keeps the size it had for PCM.
    writer.add(p + "audio tag WAVE_FORMAT_EXTENSIBLE without extension",
               mutated(base, [&](Bytes& b) { writeU16(b, audioStrf + kWaveTag, kWaveFormatExtensible); }));

    writer.add(p + "video strl without strf", mutated(base, [&](Bytes& b) {
                   std::memcpy(b.data() + layout.at(video + "/strf").offset, "JUNK", 4);
               }));
    writer.add(p + "audio strl without strf", mutated(base, [&](Bytes& b) {
                   std::memcpy(b.data() + layout.at(audio + "/strf").offset, "JUNK", 4);
               }));

    // A path with non-ASCII characters (Latin, Cyrillic, CJK): the intact clip, which must play.
    const fs::path unicode = writer.pathFor("Ærø клип 映像.avi");
    // Written directly, because Writer::add would turn the non-ASCII characters into dashes.
    writeFile(unicode, base);
    writer.addPath(p + "non-ASCII path", unicode);
}

// The compressed clip: truncations inside every chunk (a partial JPEG frame) and garbage frames.
void addCompressedCases(Writer& writer, const Bytes& base)
{
    const Layout layout(base);
    const std::string p = "mjpeg: ";
    writer.add(p + "intact", base);
    // Cuts at chunk boundaries are left to the raw clip; here only the middles matter.
    addTruncations(writer, p, base, layout, false);
    // A fixed seed is enough for repeatable bytes, since the standard defines the output sequence
    // of mt19937.
    std::mt19937 random(20261222);
    writer.add(p + "frame 2 data random", mutated(base, [&](Bytes& b) {
                   // Names count from an unsuffixed first chunk, so "#2" is the third frame,
                   // number 2 counting from zero.
                   const ChunkAt& frame = layout.at("movi/00dc#2");
                   for (std::uint32_t i = 0; i < frame.size; ++i) b[frame.offset + 8 + i] = std::uint8_t(random());
               }));
    // Each frame keeps its first half: of 1000 bytes, 0 to 499 stay and 500 to 999 become zero.
    // Chunk sizes and the index still agree with the file.
    writer.add(p + "every frame's data halved to zeros", mutated(base, [&](Bytes& b) {
                   for (const ChunkAt& chunk : layout.chunks())
                       if (chunk.id == "00dc")
                           std::fill_n(b.begin() + std::ptrdiff_t(chunk.offset + 8 + chunk.size / 2), chunk.size / 2,
                                       std::uint8_t{0});
               }));
}

void addExtensibleCase(Writer& writer, const Bytes& base)
{
    const Layout layout(base);
    const std::uint64_t strf = layout.payload(layout.streamList(base, "auds") + "/strf");
    // Checks that the generated clip really covers the format before it is filed under that name.
    // A strf too short to hold the tag reads as 0 and throws as well.
    if (readU16(base, strf + kWaveTag) != kWaveFormatExtensible)
        throw std::runtime_error("corrupt corpus: the 24-bit clip's wave format is not WAVE_FORMAT_EXTENSIBLE");
    writer.add("s24: WAVE_FORMAT_EXTENSIBLE audio", base);
}

// Valid clips at the smallest sizes: the scalers' vector loads and stores run past short rows.
void addTinyCases(Writer& writer)
{
    // Two codecs by two sizes give four cases, each with the audio settings of structureClip.
    for (const auto& [video, name] : {std::pair{avigen::Video::Mjpeg, "mjpeg"}, std::pair{avigen::Video::RawBgr24, "raw"}}) {
        for (const auto& [width, height] : {std::pair{1, 48}, std::pair{2, 2}}) {
            avigen::ClipOptions options = structureClip();
            options.video = video;
            options.width = width;
            options.height = height;
            options.frames = 3;
            writer.add(std::string("tiny: ") + name + " " + std::to_string(width) + " x " + std::to_string(height),
                       readFile(avigen::clipPath(options)));
        }
    }
}

void addNonAviCases(Writer& writer)
{
    std::mt19937 random(8);
    for (const std::size_t size : {std::size_t{64}, std::size_t{8192}}) {
        Bytes bytes(size);
        for (std::uint8_t& byte : bytes) byte = std::uint8_t(random());
        std::memcpy(bytes.data(), "RIFF", 4);
        // The RIFF size leaves out its own 8-byte header, so 64 bytes give 56. With a consistent
        // header a parser gets past the first 12 bytes and into the random ones.
        writeU32(bytes, 4, static_cast<std::uint32_t>(size - 8));
        std::memcpy(bytes.data() + 8, "AVI ", 4);
        writer.add("random " + std::to_string(size) + " bytes behind a RIFF header", bytes);
    }
    writer.add("empty file", {});
    const fs::path folder = writer.pathFor("a folder.avi");
    fs::create_directories(folder);
    writer.addPath("a directory", folder);
    const fs::path missing = writer.pathFor("no such file.avi");
    // Removes a leftover of that name; when there is none, remove just returns false.
    fs::remove(missing);
    writer.addPath("a path that does not exist", missing);
}

}  // namespace

// The other base clips and the tiny ones start from these options, so a change here reaches them
// too.
avigen::ClipOptions structureClip()
{
    avigen::ClipOptions options;
    options.video = avigen::Video::RawBgr24;
    options.width = 64;
    options.height = 48;
    options.frames = 6;
    options.audio = avigen::Audio::PcmS16;
    options.sampleRate = 8000;
    options.channels = 2;
    return options;
}

avigen::ClipOptions compressedClip()
{
    avigen::ClipOptions options = structureClip();
    options.video = avigen::Video::Mjpeg;
    return options;
}

avigen::ClipOptions extensibleClip()
{
    avigen::ClipOptions options = structureClip();
    options.audio = avigen::Audio::PcmS24;
    return options;
}

std::vector<ChunkAt> riffChunks(const std::vector<std::uint8_t>& bytes)
{
    std::vector<ChunkAt> chunks;
    walk(bytes, 0, bytes.size(), "", chunks);
    return chunks;
}

std::vector<Case> writeCorpus(const std::string& folder)
{
    fs::create_directories(folder);
    std::vector<Case> cases;
    Writer writer(folder, cases);
    // File names carry the case number, so a case inserted early renumbers the files after it.
    // Files from earlier runs are not deleted; use the returned list rather than a listing of the
    // folder.
    addStructureCases(writer, readFile(avigen::clipPath(structureClip())));
    addCompressedCases(writer, readFile(avigen::clipPath(compressedClip())));
    addExtensibleCase(writer, readFile(avigen::clipPath(extensibleClip())));
    addTinyCases(writer);
    addNonAviCases(writer);
    return cases;
}

}  // namespace corrupt
