// frames and audio as people use them: --hash md5 held against the ffmpeg command's framemd5,
// frames chosen by time (--at, on the file's exact rate) or spread over the file (--sample), an
// empty selection refused, standard output for "-", files that exist kept unless --force, and one
// summary line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

namespace fs = std::filesystem;
using halvorn::cli::testing::ffmpeg;
using halvorn::cli::testing::commandOutput;
using halvorn::cli::testing::readFile;
using halvorn::cli::testing::runHostSplit;
using ::testing::HasSubstr;

// The frame indices of `frames --hash fnv1a` lines ("frame 12 time ...").
std::vector<long> hashedIndices(const std::string& out)
{
    std::vector<long> indices;
    std::istringstream in(out);
    for (std::string word, rest; in >> word && word == "frame";) {
        long index = 0;
        in >> index;
        indices.push_back(index);
        std::getline(in, rest);
    }
    return indices;
}

class FramesOutputTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static inline std::string ntsc_;  // MJPEG at 24000/1001, 24 frames

    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_frames_output");
        ASSERT_TRUE(clips_->made);
        ntsc_ = (clips_->dir / "ntsc.avi").string();
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=64x48:rate=24000/1001 -t 1 -c:v mjpeg '" + ntsc_ + "'"));
    }
    static void TearDownTestSuite() { clips_.reset(); }
    static std::string out(const std::string& name) { return (clips_->dir / name).string(); }
};

TEST_F(FramesOutputTest, Md5IsTheFfmpegCommandsFramemd5)
{
    for (const std::string& file : {clips_->clip, ntsc_}) {
        SCOPED_TRACE(file);
        const auto run = runHostSplit("frames '" + file + "' --hash md5");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string reference =
            commandOutput("ffmpeg -v error -nostdin -i '" + file + "' -map 0:v:0 -pix_fmt bgra -fflags +bitexact -f framemd5 -");
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(run.out, reference);
        EXPECT_THAT(run.err, ::testing::EndsWith(" frames hashed (md5)\n"));
    }
    // A choice of frames gives ffmpeg's header and ffmpeg's lines for those frames.
    const auto some = runHostSplit("frames '" + ntsc_ + "' --hash --first 3 --every 10");
    ASSERT_EQ(some.status, 0) << some.err;
    std::istringstream reference(commandOutput("ffmpeg -v error -nostdin -i '" + ntsc_ +
                                               "' -map 0:v:0 -pix_fmt bgra -fflags +bitexact -f framemd5 -"));
    std::string expected;
    int frame = 0;
    for (std::string line; std::getline(reference, line);)
        if (line.starts_with("#") || (frame++ - 3) % 10 == 0) expected += line + "\n";
    EXPECT_EQ(some.out, expected);
    EXPECT_THAT(some.out, HasSubstr("#tb 0: 1001/24000\n"));
}

TEST_F(FramesOutputTest, Selections)
{
    struct Case {
        std::string file;
        const char* options;
        std::vector<long> indices;  // empty: refused
        const char* message;        // on stderr when refused
    };
    const std::string clip = clips_->clip;  // 40 frames at 25 fps
    const Case cases[] = {
        {clip, "--at 0.5", {12}, ""},
        {clip, "--at 0.039 --at 0.04 --at 0:01.01 --at 00:00:01.599", {0, 1, 25, 39}, ""},
        // The file's exact rate, not the host's 2398/100: at 0.9592 s frame 23 has not begun.
        {ntsc_, "--at 0.9592", {22}, ""},
        {clip, "--sample 4", {0, 13, 26, 39}, ""},
        {clip, "--sample 1", {0}, ""},
        {clip, "--sample 99 --order reverse", {}, ""},  // all 40, last first: checked below
        {clip, "--at 1.6", {}, "--at 1.6 lies past the end (40 frames, 0 to 39, 1.600 s)"},
        {clip, "--first 40", {}, "--first 40 is past the last frame (40 frames, 0 to 39, 1.600 s)"},
        {clip, "--count 0", {}, "--count 0 selects no frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const auto run = runHostSplit("frames '" + c.file + "' --hash fnv1a " + c.options);
        if (std::string(c.options).starts_with("--sample 99")) {
            ASSERT_EQ(run.status, 0) << run.err;
            const auto indices = hashedIndices(run.out);
            ASSERT_EQ(indices.size(), 40u);
            EXPECT_EQ(indices.front(), 39);
            EXPECT_EQ(indices.back(), 0);
        } else if (c.indices.empty()) {
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_THAT(run.err, HasSubstr(c.message));
        } else {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(hashedIndices(run.out), c.indices);
        }
    }
    for (const char* bad : {"--at 1:75", "--at 1.", "--at x", "--at 1 --first 2", "--sample 3 --at 1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(runHostSplit("frames '" + clip + "' --hash " + bad).status, 2);
    }
}

TEST_F(FramesOutputTest, StandardOutputForDash)
{
    const std::string clip = clips_->clip;
    const std::string dir = out("one_png");
    ASSERT_EQ(runHostSplit("frames '" + clip + "' --out '" + dir + "' --at 1").status, 0);
    const auto png = runHostSplit("frames '" + clip + "' --out - --at 1");
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(png.out == readFile(fs::path(dir) / "frame_000025.png"));
    EXPECT_EQ(png.err, "1 frame -> standard output (PNG)\n");

    const auto raw = runHostSplit("frames '" + clip + "' --out - --format bgra --first 3 --count 2");
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_TRUE(raw.out == commandOutput("ffmpeg -v error -nostdin -i '" + clip +
                                         "' -vf 'select=between(n\\,3\\,4)' -vsync passthrough -f rawvideo -pix_fmt bgra -"));

    const auto twoPngs = runHostSplit("frames '" + clip + "' --out - --count 2");
    EXPECT_EQ(twoPngs.status, 2);
    EXPECT_THAT(twoPngs.err, HasSubstr("--out - writes one PNG, and 2 frames are selected"));

    // Audio: a WAV of open length, and raw floats, both ffmpeg's decode of the file.
    const std::string reference = commandOutput("ffmpeg -v error -nostdin -i '" + clip + "' -vn -f f32le -");
    ASSERT_FALSE(reference.empty());
    const auto wav = runHostSplit("audio '" + clip + "' --out - > '" + out("stream.wav") + "'");
    ASSERT_EQ(wav.status, 0) << wav.err;
    EXPECT_TRUE(commandOutput("ffmpeg -v error -nostdin -i '" + out("stream.wav") + "' -f f32le -") == reference);
    const auto f32 = runHostSplit("audio '" + clip + "' --out - --format f32le");
    ASSERT_EQ(f32.status, 0) << f32.err;
    EXPECT_TRUE(f32.out == reference);
    EXPECT_EQ(f32.err, "76800 sample frames, 2 channels, 1.600 s -> standard output (raw 32-bit float)\n");
}

TEST_F(FramesOutputTest, ExistingFilesAreKeptUnlessForcedAndEachRunEndsInASummary)
{
    const std::string clip = clips_->clip;
    const std::string dir = out("kept");
    struct Case {
        std::string command;  // run three times: fresh, again, again with --force
        std::string summary;
        std::string exists;
    };
    const Case cases[] = {
        {"frames '" + clip + "' --out '" + dir + "' --first 5 --count 3 --every 10",
         "3 frames -> " + dir + "/frame_000005.png ... frame_000025.png\n", dir + "/frame_000005.png exists (and 2 more); give --force"},
        {"audio '" + clip + "' --out '" + out("kept.wav") + "'",
         "76800 sample frames, 2 channels, 1.600 s -> " + out("kept.wav") + " (32-bit float WAV)\n", out("kept.wav") + " exists; give --force"},
        {"sheet '" + clip + "' --out '" + out("kept.png") + "'", "contact sheet: " + out("kept.png") + "\n", out("kept.png") + " exists; give --force"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto fresh = runHostSplit(c.command);
        ASSERT_EQ(fresh.status, 0) << fresh.err;
        EXPECT_EQ(fresh.out, c.summary);
        const auto again = runHostSplit(c.command + " --no-clobber");
        EXPECT_EQ(again.status, 2);
        EXPECT_THAT(again.err, HasSubstr(c.exists));
        const auto forced = runHostSplit(c.command + " --force");
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_EQ(forced.out, c.summary);
    }
}

// On a terminal (script(1) gives the command one) the bar is cleared before each line; into a pipe
// it is never drawn.
TEST_F(FramesOutputTest, TheProgressBarStaysOutOfTheLines)
{
    const std::string command = "'" + halvorn::cli::testing::hostBinary() + "' frames '" + clips_->clip + "' --hash fnv1a --count 3";
    const std::string terminal = commandOutput("script -qec \"" + command + "\" /dev/null");
    ASSERT_THAT(terminal, HasSubstr("frames [")) << "no bar drawn on the terminal";
    // Each drawing of the bar ends in its count "(k/3)"; what follows must move back to the line's
    // start, never a printed line running on from it.
    EXPECT_FALSE(std::regex_search(terminal, std::regex(R"(\(\d+/\d+\)[^\r])"))) << terminal;
    EXPECT_THAT(terminal, HasSubstr("\r\033[Kframe 2 time 200 64x48 fnv1a64 "));
    EXPECT_THAT(terminal, HasSubstr("\r\033[K3 frames hashed (fnv1a)"));
    EXPECT_THAT(halvorn::cli::testing::runHost("frames '" + clips_->clip + "' --hash fnv1a --count 3").output,
                ::testing::Not(HasSubstr("frames [")));
}

}  // namespace
