// IsAVIType2File on small AVI headers written byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "hostapp/runtime/runtime.h"

namespace {

using Bytes = std::string;

// Writes the four bytes lowest first, as RIFF stores its numbers, whatever the host's own byte
// order. For v = 0x10000 the shifts by 0, 8, 16 and 24 give the bytes 00 00 01 00.
Bytes u32(std::uint32_t v)
{
    Bytes b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// The size field counts the data only, never the pad byte that keeps the next chunk on an even
// offset: 13 bytes of data are written as size 13 and take 8 + 13 + 1 = 22 bytes. Bytes(id, 4)
// copies four characters whatever they are, so id must point to at least four.
Bytes chunk(const char* id, const Bytes& data)
{
    Bytes out = Bytes(id, 4) + u32(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() & 1) out += '\0';
    return out;
}

// The form type is part of the list's data, so the size that chunk writes is four more than the
// length of body.
Bytes list(const char* form, const Bytes& body) { return chunk("LIST", Bytes(form, 4) + body); }

// A 56-byte strh with a recognisable scale, rate and length.
Bytes strh(const char* type, const char* handler, std::uint32_t scale = 1, std::uint32_t rate = 25,
           std::uint32_t length = 50)
{
    // The field order is fixed: scale lands at offset 20, rate at 24 and length at 32. Type and
    // handler are copied with an explicit length, so a handler of four zero bytes keeps its place
    // and does not shift the later fields.
    Bytes h = Bytes(type, 4) + Bytes(handler, 4) + u32(0) + u32(0) + u32(0) + u32(scale) + u32(rate) + u32(0) +
              u32(length) + u32(0) + u32(0) + u32(0) + Bytes(8, '\0');
    return chunk("strh", h);
}

// A BITMAPINFOHEADER naming its compression.
Bytes strfVideo(const char* compression)
{
    // The escapes are octal: \30 is 24, so the four bytes hold one plane and 24 bits per pixel.
    // The length 4 is needed because the string has zeros inside. The parts add up to the 40 bytes
    // that the first field declares.
    return chunk("strf", u32(40) + u32(720) + u32(576) + Bytes("\1\0\30\0", 4) + Bytes(compression, 4) + Bytes(20, '\0'));
}

// PCM with two channels of 16 bits (\20 is octal): 4 bytes per sample frame, and 48000 * 4 =
// 192000 bytes per second.
Bytes strfAudio() { return chunk("strf", Bytes("\1\0\2\0", 4) + u32(48000) + u32(192000) + Bytes("\4\0\20\0", 4)); }

// Handler and compression are separate arguments so that a test can let them disagree or leave one
// of them zero.
Bytes videoStream(const char* handler, const char* compression) { return list("strl", strh("vids", handler) + strfVideo(compression)); }
Bytes audioStream() { return list("strl", strh("auds", "\0\0\0\0") + strfAudio()); }

// The RIFF size covers everything after itself, from "AVI " on, so it is the file length minus 8.
// The avih data is all zeros and describes no streams; what tells the files apart is in the stream
// lists. Chunks given in before come ahead of the header list.
Bytes avi(const Bytes& streams, const Bytes& before = {})
{
    const Bytes avih = chunk("avih", Bytes(56, '\0'));
    const Bytes body = Bytes("AVI ", 4) + before + list("hdrl", avih + streams) + list("movi", chunk("00dc", Bytes(10, 'x')));
    return "RIFF" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

class AviProbeTest : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    std::string path_ = ::testing::TempDir() + "avi_probe_" + std::to_string(getpid()) + ".avi";
    void TearDown() override { std::remove(path_.c_str()); }

    std::int32_t probe(const Bytes& content, AVIStreamHeader* header)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the probe opens the path. Truncation removes what an earlier case in the same
        // test left there.
        std::ofstream(path_, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
        const std::u16string path(path_.begin(), path_.end());  // ASCII temp path
        return IsAVIType2File(path.c_str(), header);
    }
};

// Every byte gets a recognisable pattern, so that a field the probe fills with zero still differs
// from one it never wrote.
AVIStreamHeader canaryHeader()
{
    AVIStreamHeader h;
    std::memset(&h, 0xAB, sizeof h);
    return h;
}

bool untouched(const AVIStreamHeader& h)
{
    const AVIStreamHeader canary = canaryHeader();
    return std::memcmp(&h, &canary, sizeof h) == 0;
}

TEST_F(AviProbeTest, Type2DvFillsTheVideoHeader)
{
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"handler dvsd", avi(videoStream("dvsd", "dvsd") + audioStream())},
        {"upper-case handler, other compression", avi(videoStream("DVSD", "xxxx") + audioStream())},
        {"only the compression says DV", avi(videoStream("\0\0\0\0", "dv25") + audioStream())},
        {"dvh1, audio first", avi(audioStream() + videoStream("dvh1", "dvh1"))},
        {"JUNK before the header list", avi(videoStream("dv50", "dv50") + audioStream(), chunk("JUNK", Bytes(13, '\0')))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AVIStreamHeader header = canaryHeader();
        EXPECT_NE(probe(c.file, &header), 0);
        // The constant is 'v' 0x76, 'i' 0x69, 'd' 0x64, 's' 0x73 read lowest byte first. This is
        // the check that matters for the file with audio first: both streams carry the same
        // default scale, rate and length, so only the type shows that the video header was
        // returned.
        EXPECT_EQ(header.fccType, 0x73646976u);  // 'vids'
        EXPECT_EQ(header.dwScale, 1u);
        EXPECT_EQ(header.dwRate, 25u);
        EXPECT_EQ(header.dwLength, 50u);
    }
}

TEST_F(AviProbeTest, OtherFilesAnswerZeroAndLeaveTheHeader)
{
    const Bytes good = avi(videoStream("dvsd", "dvsd") + audioStream());
    struct Case {
        const char* name;
        Bytes file;
    };
    // Most entries change one property of a file that would otherwise match. In the one with two
    // video streams the DV stream comes second, so the first video stream decides. The oversized
    // RIFF size is the full file length, which is 8 more than the bytes that follow the field.
    std::vector<Case> cases = {
        {"type-1 DV: one interleaved iavs stream", avi(list("strl", strh("iavs", "dvsd") + strfVideo("dvsd")))},
        {"DV video without audio", avi(videoStream("dvsd", "dvsd"))},
        {"uncompressed video with audio", avi(videoStream("DIB ", "\0\0\0\0") + audioStream())},
        {"MJPEG with audio", avi(videoStream("MJPG", "MJPG") + audioStream())},
        {"only the second video stream is DV", avi(videoStream("MJPG", "MJPG") + videoStream("dvsd", "dvsd") + audioStream())},
        {"empty file", ""},
        {"not RIFF", "RIFX" + good.substr(4)},
        {"RIFF but WAVE", good.substr(0, 8) + "WAVE" + good.substr(12)},
        {"strh shorter than a header", avi(list("strl", chunk("strh", "vidsdvsd")) + audioStream())},
        {"RIFF size past the end of the file", "RIFF" + u32(static_cast<std::uint32_t>(good.size())) + good.substr(8)},
    };
    // A stream list whose declared size runs past its parent, the header list.
    Bytes overrun = avi(videoStream("dvsd", "dvsd") + audioStream());
    // find gives the position of the form type; the list's id and size, four bytes each, stand
    // before it. The size field to overwrite is therefore at strl + 4, and 0x10000 is far more
    // than the whole file holds.
    const std::size_t strl = overrun.find("strl") - 8;
    overrun.replace(strl + 4, 4, u32(0x10000));
    cases.push_back({"a chunk running past its parent", overrun});
    // Truncated inside the RIFF header, the header list, the video stream and the audio stream.
    for (std::size_t cut : {std::size_t{6}, std::size_t{11}, std::size_t{30}, good.find("strf") + 10, good.find("auds") + 2,
                            good.find("movi") - 3})
        cases.push_back({"truncated", good.substr(0, cut)});

    for (const Case& c : cases) {
        // The size tells the truncated cases apart, since they share one name.
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.file.size()) + " bytes");
        AVIStreamHeader header = canaryHeader();
        EXPECT_EQ(probe(c.file, &header), 0);
        EXPECT_TRUE(untouched(header));
    }
}

// Files as ffmpeg's AVI muxer writes them, with its OpenDML index chunks inside the stream lists.
TEST_F(AviProbeTest, FfmpegWrittenDvFiles)
{
    const std::string dvOnly = path_ + ".video.avi";
    // One run writes two files from the same inputs: path_ with video and audio, then dvOnly,
    // where -map 0:v takes the video alone. Codec and duration are repeated because ffmpeg applies
    // output options only to the next output file.
    const std::string command = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                                "sine=sample_rate=48000 -t 0.2 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le '" + path_ +
                                "' -map 0:v -t 0.2 -c:v dvvideo -pix_fmt yuv420p '" + dvOnly + "'";
    // Needs ffmpeg on the PATH. The assertion ends the test here, as the checks below have nothing
    // to read without its files.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::u16string withAudio(path_.begin(), path_.end());
    const std::u16string withoutAudio(dvOnly.begin(), dvOnly.end());
    AVIStreamHeader header = canaryHeader();
    EXPECT_NE(IsAVIType2File(withAudio.c_str(), &header), 0);
    EXPECT_EQ(header.dwRate, 25u);
    EXPECT_EQ(header.dwScale, 1u);
    // 0.2 s at 25 frames per second is 5 frames.
    EXPECT_EQ(header.dwLength, 5u);
    // The first call filled the header, so the pattern must be restored before untouched can say
    // anything about the second.
    header = canaryHeader();
    EXPECT_EQ(IsAVIType2File(withoutAudio.c_str(), &header), 0);
    EXPECT_TRUE(untouched(header));
    // TearDown removes only path_.
    std::remove(dvOnly.c_str());
}

TEST_F(AviProbeTest, MissingFileOrNullArgumentsAnswerZero)
{
    // One header serves all the calls that take it and is checked once after them, since none of
    // them may write to it.
    AVIStreamHeader header = canaryHeader();
    EXPECT_EQ(IsAVIType2File(u"/nonexistent/halvorn.avi", &header), 0);
    EXPECT_EQ(IsAVIType2File(u"/tmp", &header), 0);  // a directory
    EXPECT_EQ(IsAVIType2File(nullptr, &header), 0);
    EXPECT_TRUE(untouched(header));
    EXPECT_EQ(IsAVIType2File(u"/tmp", nullptr), 0);
}

}  // namespace
