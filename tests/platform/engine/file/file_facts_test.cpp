// What the platform learns about a file is learned once for all the graphs that open it one after
// another (the importer's probe, video and audio graphs), and learned anew when the file changes;
// a graph open on a file that is cut short refuses the frames past the cut, and one open on a file
// that grows answers as of its open.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

namespace fs = std::filesystem;

struct Counts {
    long opens = platform_test::containerOpenCount();
    long searches = platform_test::streamInfoSearchCount();
    long tables = platform_test::frameTableBuildCount();
};

class FileFactsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("halvorn-facts-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        PlatformTest::TearDown();
    }
    // A copy of the clip no graph has opened yet.
    std::string freshCopy(const avigen::ClipOptions& options, const std::string& name)
    {
        const fs::path to = folder_ / name;
        fs::copy_file(avigen::clipPath(options), to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    // The importer's probe: both streams, rendered, not run; released at once.
    static HRESULT probe(const std::string& path)
    {
        HRESULT hr = S_OK;
        probeGraph(path, AMMSF_RENDERTOEXISTING | AMMSF_NOCLOCK, hr);
        return hr;
    }
    // Cuts the file where its idx1 chunk starts.
    static void cutBeforeIndex(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = bytes.rfind("idx1");
        ASSERT_NE(at, std::string::npos);
        fs::resize_file(path, at);
    }
    // Where the movi list's chunk number k (of any stream) starts.
    static std::uintmax_t moviChunkOffset(const std::string& path, int k)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t at = bytes.find("movi");
        EXPECT_NE(at, std::string::npos);
        at += 4;
        for (int i = 0; i < k && at + 8 <= bytes.size(); ++i) {
            std::uint32_t size = 0;
            for (int b = 3; b >= 0; --b) size = size << 8 | static_cast<unsigned char>(bytes[at + 4 + b]);
            at += 8 + size + (size & 1);
        }
        return at;
    }
    static ino_t inodeOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0);
        return info.st_ino;
    }
    static STREAM_TIME duration(VideoGraph& v)
    {
        STREAM_TIME t = 0;
        EXPECT_EQ(v.graph->GetDuration(&t), S_OK);
        return t;
    }

    fs::path folder_;
};

TEST_F(FileFactsTest, ProbeVideoAndAudioGraphsLearnTheFileOnce)
{
    struct Case {
        const char* name;
        avigen::Video video;
        avigen::Audio audio;
        bool withoutIndex;  // cut before idx1: the keyframe table comes from a pass over the packets
    };
    for (const Case& c : {Case{"mpeg4_mp3", avigen::Video::Mpeg4, avigen::Audio::Mp3, false},
                          Case{"h264_aac", avigen::Video::H264, avigen::Audio::Aac, false},
                          Case{"mjpeg_pcm", avigen::Video::Mjpeg, avigen::Audio::PcmS16, false},
                          Case{"mpeg4_mp3 without index", avigen::Video::Mpeg4, avigen::Audio::Mp3, true},
                          Case{"h264_aac without index", avigen::Video::H264, avigen::Audio::Aac, true}}) {
        SCOPED_TRACE(c.name);
        avigen::ClipOptions options;
        options.video = c.video;
        options.audio = c.audio;
        options.frames = 30;
        std::vector<std::uint8_t> expectedAudio;
        {
            AudioGraph reference;
            ASSERT_EQ(reference.open(avigen::clipPath(options)), S_OK);
            ASSERT_EQ(reference.readToEnd(expectedAudio), MS_S_ENDOFSTREAM);
        }
        const std::string path = freshCopy(options, std::string(c.name) + ".avi");
        if (c.withoutIndex) cutBeforeIndex(path);
        const Counts before;
        ASSERT_EQ(probe(path), S_OK);
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        AudioGraph a;
        ASSERT_EQ(a.open(path), S_OK);
        const Counts opened;
        EXPECT_EQ(opened.opens - before.opens, 1);
        EXPECT_EQ(opened.searches - before.searches, 1);
        EXPECT_EQ(opened.tables - before.tables, 1);

        // The video graph reads with the demuxer that searched; the audio graph opens its own
        // without searching again.
        for (int target : {17, 3, 29, 0}) {
            ASSERT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
            EXPECT_EQ(v.nextIndex(), target);
        }
        std::vector<std::uint8_t> samples;
        EXPECT_EQ(a.readToEnd(samples), MS_S_ENDOFSTREAM);
        EXPECT_EQ(samples, expectedAudio);
        const Counts read;
        EXPECT_EQ(read.opens - before.opens, 2);
        EXPECT_EQ(read.searches - before.searches, 1);
        EXPECT_EQ(read.tables - before.tables, 1);
    }
}

TEST_F(FileFactsTest, AFileChangedSinceIsLearnedAnew)
{
    avigen::ClipOptions shorter;
    shorter.video = avigen::Video::Mjpeg;
    shorter.audio = avigen::Audio::PcmS16;
    shorter.frames = 20;
    avigen::ClipOptions longer = shorter;
    longer.frames = 35;
    std::vector<std::uint8_t> shortAudio;
    {
        AudioGraph reference;
        ASSERT_EQ(reference.open(avigen::clipPath(shorter)), S_OK);
        ASSERT_EQ(reference.readToEnd(shortAudio), MS_S_ENDOFSTREAM);
    }
    struct Change {
        const char* name;
        void (*apply)(const std::string& replacement, const std::string& path);
        bool firstReadsItsFile;  // the graphs opened before still read the file they opened
    };
    const Change changes[] = {
        {"replaced", [](const std::string& replacement, const std::string& path) { fs::rename(replacement, path); },
         true},
        {"rewritten in place",
         [](const std::string& replacement, const std::string& path) {
             fs::copy_file(replacement, path, fs::copy_options::overwrite_existing);
         },
         false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string path = freshCopy(shorter, "clip.avi");
        VideoGraph first;
        ASSERT_EQ(first.open(path), S_OK);
        const STREAM_TIME shortDuration = duration(first);
        AudioGraph firstAudio;  // opens its demuxer at its first read, after the change
        ASSERT_EQ(firstAudio.open(path), S_OK);

        change.apply(freshCopy(longer, "replacement.avi"), path);
        const Counts before;
        VideoGraph second;
        ASSERT_EQ(second.open(path), S_OK);
        EXPECT_EQ(platform_test::frameTableBuildCount() - before.tables, 1);
        EXPECT_GT(duration(second), shortDuration);
        ASSERT_EQ(second.seekFrame(30, second.avgTimePerFrame()), S_OK);
        EXPECT_EQ(second.nextIndex(), 30);

        EXPECT_EQ(duration(first), shortDuration);
        if (change.firstReadsItsFile) {
            ASSERT_EQ(first.seekFrame(19, first.avgTimePerFrame()), S_OK);
            EXPECT_EQ(first.nextIndex(), 19);
            std::vector<std::uint8_t> samples;
            EXPECT_EQ(firstAudio.readToEnd(samples), MS_S_ENDOFSTREAM);
            EXPECT_EQ(samples, shortAudio);
        }
    }
}

TEST_F(FileFactsTest, AFileRewrittenInPlaceWithItsSizeAndTimeIsLearnedAnew)
{
    // The same byte size in another picture size; the rewrite keeps the inode and the modification
    // time is set back as it was.
    avigen::ClipOptions wide;
    wide.video = avigen::Video::RawBgr24;
    wide.width = 160;
    wide.height = 120;
    wide.frames = 20;
    avigen::ClipOptions tall = wide;
    tall.width = 120;
    tall.height = 160;
    for (const bool firstStillOpen : {false, true}) {
        SCOPED_TRACE(firstStillOpen ? "the first graph still open" : "the first graph closed");
        const std::string path = freshCopy(wide, "clip.avi");
        const std::string replacement = freshCopy(tall, "replacement.avi");
        ASSERT_EQ(fs::file_size(path), fs::file_size(replacement));
        auto first = std::make_unique<VideoGraph>();
        ASSERT_EQ(first->open(path), S_OK);
        EXPECT_EQ(first->width, 160);
        if (!firstStillOpen) first.reset();

        const auto modified = fs::last_write_time(path);
        const ino_t inode = inodeOf(path);
        {
            std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            std::ifstream in(replacement, std::ios::binary);
            out << in.rdbuf();
        }
        fs::last_write_time(path, modified);
        ASSERT_EQ(fs::last_write_time(path), modified);
        ASSERT_EQ(inodeOf(path), inode);

        VideoGraph second;
        ASSERT_EQ(second.open(path), S_OK);
        EXPECT_EQ(second.width, 120);
        EXPECT_EQ(second.height, 160);
        ASSERT_EQ(second.seekFrame(7, second.avgTimePerFrame()), S_OK);
        EXPECT_EQ(second.nextIndex(), 7);
    }
}

TEST_F(FileFactsTest, AFileCutWhileOpenRefusesTheFramesPastTheCut)
{
    const platform_test::ScopedFrameCacheBudget noCache(0);
    constexpr int kPlayed = 6;
    struct Case {
        const char* name;
        avigen::Video video;
        std::vector<int> dropped;  // empty chunks before the cut: they still repeat the frame before
        bool toNothing;            // the file cut to 0 bytes
    };
    for (const Case& c : {Case{"raw", avigen::Video::RawBgr24, {3, 4}, false}, Case{"mjpeg", avigen::Video::Mjpeg, {}, false},
                          Case{"h264", avigen::Video::H264, {}, false}, Case{"mpeg4", avigen::Video::Mpeg4, {}, false},
                          Case{"raw cut to nothing", avigen::Video::RawBgr24, {}, true}}) {
        SCOPED_TRACE(c.name);
        avigen::ClipOptions options;
        options.video = c.video;
        options.droppedFrames = c.dropped;
        // Enough data behind the cut that the demuxer has not read past it before the cut.
        const bool inter = c.video == avigen::Video::H264 || c.video == avigen::Video::Mpeg4;
        options.frames = inter ? 400 : 40;
        if (inter) {
            options.width = 640;
            options.height = 480;
        }
        const int kFrames = options.frames, kCutAtChunk = kFrames / 2;
        const std::string path = freshCopy(options, "clip.avi");
        const auto shows = [&](int n) {
            while (std::find(c.dropped.begin(), c.dropped.end(), n) != c.dropped.end()) --n;
            return n;
        };
        VideoGraph v;
        ASSERT_EQ(v.open(path), S_OK);
        ASSERT_EQ(v.seekFrame(0, v.avgTimePerFrame()), S_OK);
        for (int n = 0; n < kPlayed; ++n) ASSERT_EQ(v.nextIndex(), shows(n)) << n;

        fs::resize_file(path, c.toNothing ? 0 : moviChunkOffset(path, kCutAtChunk));
        // The play goes on to the cut, then every frame is refused.
        int firstRefused = -1;
        for (int n = kPlayed; n < kFrames; ++n) {
            HRESULT hr = S_OK;
            const int shown = v.nextIndex(&hr);
            if (FAILED(hr)) {
                // ERROR_HANDLE_EOF where the packets end early; a seek past the cut may fail as such.
                if (firstRefused < 0) firstRefused = n;
                continue;
            }
            EXPECT_EQ(hr, S_OK) << n;
            EXPECT_LT(firstRefused, 0) << "frame " << n << " delivered after " << firstRefused << " was refused";
            EXPECT_EQ(shown, shows(n));
        }
        ASSERT_GE(firstRefused, 0) << "no frame past the cut was refused";
        // Frames decoded ahead before the cut are still delivered.
        if (!c.toNothing) {
            EXPECT_GT(firstRefused, kCutAtChunk / 2);
        }
        // Seeks past the cut are refused too; one before it still finds its frame.
        for (const int n : {kFrames - 1, kCutAtChunk + 3, 2}) {
            SCOPED_TRACE(n);
            ASSERT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
            HRESULT hr = S_OK;
            const int shown = v.nextIndex(&hr);
            if (n >= firstRefused || c.toNothing) {
                EXPECT_TRUE(FAILED(hr)) << shown;
            } else {
                EXPECT_EQ(shown, shows(n));
            }
        }
        // Steps back across the cut (intra codecs decode them in windows that straddle it): the
        // frames past where the data ends are refused, every one before it is the file's.
        bool delivered = false;
        for (int n = firstRefused + 4; n >= std::max(std::min(firstRefused, kCutAtChunk) - 8, 0); --n) {
            SCOPED_TRACE(n);
            ASSERT_EQ(v.seekFrame(n, v.avgTimePerFrame()), S_OK);
            HRESULT hr = S_OK;
            const int shown = v.nextIndex(&hr);
            if (FAILED(hr)) {
                EXPECT_FALSE(delivered) << "refused below a frame delivered";
                continue;
            }
            EXPECT_FALSE(c.toNothing) << shown;
            EXPECT_EQ(shown, shows(n));
            delivered = true;
        }
        EXPECT_EQ(delivered, !c.toNothing);
    }
}

// A file still being written (a capture): a graph answers as of its open, a fresh open sees the
// new length.
TEST_F(FileFactsTest, AFileThatGrowsWhileOpenAnswersAsOfItsOpen)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 40;
    const std::string whole = freshCopy(options, "whole.avi");
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = (folder_ / "capture.avi").string();
    const std::uintmax_t firstPart = moviChunkOffset(whole, 20);  // 20 frames, no index yet
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(firstPart));

    VideoGraph first;
    ASSERT_EQ(first.open(path), S_OK);
    const STREAM_TIME twentyFrames = duration(first);
    EXPECT_EQ(twentyFrames, 20 * first.avgTimePerFrame());
    ASSERT_EQ(first.seekFrame(10, first.avgTimePerFrame()), S_OK);
    EXPECT_EQ(first.nextIndex(), 10);

    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(bytes.data() + firstPart, static_cast<std::streamsize>(bytes.size() - firstPart));
    EXPECT_EQ(duration(first), twentyFrames);
    for (const int n : {19, 0, 18}) {
        ASSERT_EQ(first.seekFrame(n, first.avgTimePerFrame()), S_OK);
        EXPECT_EQ(first.nextIndex(), n);
    }
    HRESULT end = S_OK;
    ASSERT_EQ(first.seekFrame(19, first.avgTimePerFrame()), S_OK);
    EXPECT_EQ(first.nextIndex(), 19);
    EXPECT_EQ(first.nextIndex(&end), -1);
    EXPECT_EQ(end, MS_S_ENDOFSTREAM);

    VideoGraph second;
    ASSERT_EQ(second.open(path), S_OK);
    EXPECT_EQ(duration(second), 40 * second.avgTimePerFrame());
    ASSERT_EQ(second.seekFrame(35, second.avgTimePerFrame()), S_OK);
    EXPECT_EQ(second.nextIndex(), 35);
}

}  // namespace
}  // namespace platform_testing
