// info, frames and audio of halvorn-host on files made by the ffmpeg command, checked against
// ffmpeg's own decode of the same files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

namespace fs = std::filesystem;
using halvorn::cli::testing::ffmpeg;
using halvorn::cli::testing::readFile;
using halvorn::cli::testing::runHost;
using halvorn::cli::testing::runHostSplit;
using ::testing::HasSubstr;

// Exercises three host commands as separate processes and compares what they print or write with
// literal expectations or with ffmpeg's decode of the same clip. The suite generates its clips
// once, and the tests share that scratch folder through static members, so output names must not
// clash between tests. Text and JSON output is split into lines here and checked per frame or per
// file. Pixels and samples are read back as whole byte strings and must match exactly.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The statics are filled before the first test runs and hold for the whole suite. A test may add
// files under dir_ but must leave the two source clips as they are.
class FileCommandsTest : public ::testing::Test {
protected:
    // Owns the scratch folder: destroying this object deletes the directory with everything the
    // tests wrote into it.
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static inline fs::path dir_;
    static inline std::string clip_;
    static inline std::string audioOnly_;

    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_cli");
        // A fatal assertion returns from this function at once, so the three paths below stay
        // empty if ffmpeg could not make the clips.
        ASSERT_TRUE(clips_->made);
        dir_ = clips_->dir;
        clip_ = clips_->clip;
        audioOnly_ = clips_->audioOnly;
    }
    // Resetting here deletes the folder when the suite ends instead of at static destruction. The
    // copied path strings outlive it but then name nothing.
    static void TearDownTestSuite() { clips_.reset(); }

    // ffmpeg's decode of frame `index` in the given pixel format, top row first.
    static std::string referenceFrame(int index, const char* pixelFormat)
    {
        // Each call overwrites the same file, which works because the content is returned as a
        // string before another call can start.
        const fs::path out = dir_ / "reference.raw";
        // The filter must receive a backslash before the comma, or ffmpeg would read the comma as
        // the end of the select filter. The check is EXPECT, since a fatal assertion cannot be
        // used in a function that returns a value.
        EXPECT_TRUE(ffmpeg("-i '" + clip_ + "' -vf 'select=eq(n\\," + std::to_string(index) + ")' -vframes 1 -f rawvideo -pix_fmt " +
                           pixelFormat + " '" + out.string() + "'"));
        return readFile(out);
    }
};

TEST_F(FileCommandsTest, InfoReportsBothPartsAsTextAndOrderedJson)
{
    const auto text = runHost("info '" + clip_ + "' '" + audioOnly_ + "'");
    ASSERT_EQ(text.status, 0) << text.output;
    // The figures agree with one another: 40 frames at 25 fps last 1.6 s, and 1.6 s at 2500 units
    // per second is 4000 units. Likewise 48000 Hz for 1.6 s gives 76800 sample frames.
    EXPECT_THAT(text.output, HasSubstr("video: 64x48, 25/1 fps in the file (the host's 2500/100 = 25.000 fps), 40 frames, 1.600 s (4000 units)"));
    EXPECT_THAT(text.output, HasSubstr("audio: 2 channels, 48000 Hz, sampleS16, 76800 frames, 1.600 s"));
    EXPECT_THAT(text.output, HasSubstr("audio: 1 channel, 8000 Hz, sampleU8, 4000 frames, 0.500 s"));

    // The third path is no media file. Its refusal sets the exit status to 1, yet the two good
    // files before it must still be reported, one object per line.
    const auto json = runHost("info --json '" + clip_ + "' '" + audioOnly_ + "' /etc/hostname");
    EXPECT_EQ(json.status, 1);  // one file refused
    const auto objects = lines(json.output);
    ASSERT_EQ(objects.size(), 3u) << json.output;
    const auto clip = nlohmann::ordered_json::parse(objects[0]);
    // Key order can be tested because ordered_json keeps the order of the text; the plain json
    // type would sort the keys by name.
    std::vector<std::string> keys;
    for (const auto& item : clip.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "result", "result_name", "streams", "video", "audio"}));
    EXPECT_EQ(clip["video"], nlohmann::ordered_json::parse(R"({"stream_index":0,"width":64,"height":48,"r_frame_rate":"25/1",
        "nb_frames":40,"duration":1.6,"host_rate":2500,"host_scale":100,"host_fps":25.0,"duration_units":4000})"));
    EXPECT_EQ(clip["audio"], nlohmann::ordered_json::parse(R"({"stream_index":1,"channels":2,"sample_rate":48000,
        "sample_type":"sampleS16","nb_samples":76800,"duration":1.6,"stream_duration":1.6,"host_sample_rate":48000.0})"));
    const auto audioOnly = nlohmann::json::parse(objects[1]);
    EXPECT_FALSE(audioOnly.contains("video"));
    const auto refused = nlohmann::json::parse(objects[2]);
    EXPECT_EQ(refused["result"], 2);
    EXPECT_EQ(refused["result_name"], "resBadFile");
    EXPECT_THAT(refused["error"]["string"].get<std::string>(), ::testing::EndsWith("(selOpenFile refused: resBadFile (2))"));
    EXPECT_FALSE(refused.contains("video") || refused.contains("audio"));
}

TEST_F(FileCommandsTest, InfoNamesTheRefusal)
{
    const auto run = runHost("info /etc/hostname");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.output, ::testing::StartsWith("/etc/hostname: "));
    EXPECT_THAT(run.output, ::testing::EndsWith(" (selOpenFile refused: resBadFile (2))\n"));
}

TEST_F(FileCommandsTest, FramesWritesTopDownPicturesEqualToTheSource)
{
    const fs::path out = dir_ / "png";
    // Starting at 5 and stepping by 10, three frames are 5, 15 and 25, and the file names carry
    // those source indices, not a running count.
    const auto run = runHost("frames '" + clip_ + "' --out '" + out.string() + "' --first 5 --count 3 --every 10");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame_000005.png", "frame_000015.png", "frame_000025.png"}));

    // Uncompressed video: the pixels must come back exactly, top row first.
    const fs::path decoded = dir_ / "decoded.rgba";
    ASSERT_TRUE(ffmpeg("-i '" + (out / "frame_000015.png").string() + "' -f rawvideo -pix_fmt rgba '" + decoded.string() + "'"));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary buffers into the test
    // log.
    EXPECT_TRUE(readFile(decoded) == referenceFrame(15, "rgba"));

    const fs::path raw = dir_ / "raw";
    ASSERT_EQ(runHost("frames '" + clip_ + "' --out '" + raw.string() + "' --first 7 --count 1 --format bgra").status, 0);
    EXPECT_TRUE(readFile(raw / "frame_000007.bgra") == referenceFrame(7, "bgra"));
}

TEST_F(FileCommandsTest, FrameHashesAreTheSameInEveryOrderAndScaledToTheSize)
{
    // Standard output is taken apart from standard error so that the closing summary is not
    // counted among the 40 frame lines.
    const auto sequential = runHostSplit("frames '" + clip_ + "' --hash fnv1a");
    ASSERT_EQ(sequential.status, 0) << sequential.err;
    const auto forward = lines(sequential.out);
    ASSERT_EQ(forward.size(), 40u);
    // Time advances by the host scale of 100 per frame, so frame 3 stands at 300.
    EXPECT_THAT(forward[3], ::testing::MatchesRegex("frame 3 time 300 64x48 fnv1a64 [0-9a-f]{16}"));

    for (const char* order : {"reverse", "random --seed 99"}) {
        SCOPED_TRACE(order);
        const auto run = runHostSplit("frames '" + clip_ + "' --hash fnv1a --order " + order);
        ASSERT_EQ(run.status, 0) << run.err;
        auto other = lines(run.out);
        // The order must really differ, while the sorted lines must match: a frame's hash may not
        // depend on which frames were read before it.
        EXPECT_NE(other, forward);
        std::sort(other.begin(), other.end());
        auto sortedForward = forward;
        std::sort(sortedForward.begin(), sortedForward.end());
        EXPECT_EQ(other, sortedForward);
    }
    // The same seed must give the same shuffle in two separate processes.
    EXPECT_EQ(runHost("frames '" + clip_ + "' --hash fnv1a --order random --seed 99").output,
              runHost("frames '" + clip_ + "' --hash fnv1a --order random --seed 99").output);

    // 160x30 has another aspect ratio than 64x48, so the requested size is taken literally and not
    // fitted to the picture.
    const auto scaled = runHost("frames '" + clip_ + "' --hash fnv1a --count 2 --size 160x30");
    ASSERT_EQ(scaled.status, 0) << scaled.output;
    EXPECT_THAT(scaled.output, HasSubstr("frame 1 time 100 160x30 fnv1a64 "));
}

TEST_F(FileCommandsTest, AudioWritesTheFloatDecodeInAnyChunkSize)
{
    const fs::path reference = dir_ / "reference.f32";
    ASSERT_TRUE(ffmpeg("-i '" + clip_ + "' -vn -f f32le '" + reference.string() + "'"));
    const std::string expected = readFile(reference);
    // Without this check an empty reference would match an empty result below.
    ASSERT_FALSE(expected.empty());
    // Counted in sample frames, 76800 leaves a short last chunk of 800 for 1000 and of 3072 for
    // 4096, while 100000 is more than the whole clip.
    for (const char* chunk : {"1000", "4096", "100000"}) {
        SCOPED_TRACE(chunk);
        const fs::path wav = dir_ / (std::string("out_") + chunk + ".wav");
        const auto run = runHost("audio '" + clip_ + "' --out '" + wav.string() + "' --chunk " + chunk);
        ASSERT_EQ(run.status, 0) << run.output;
        const fs::path samples = dir_ / "samples.f32";
        // Decoding the WAV back to raw floats drops its header, so just the samples are compared.
        // The samples file is overwritten in each round.
        ASSERT_TRUE(ffmpeg("-i '" + wav.string() + "' -f f32le -c:a pcm_f32le '" + samples.string() + "'"));
        EXPECT_TRUE(readFile(samples) == expected);
    }
    const auto noAudio = runHost("audio /etc/hostname --out '" + (dir_ / "none.wav").string() + "'");
    EXPECT_EQ(noAudio.status, 1);
    EXPECT_THAT(noAudio.output, HasSubstr("resBadFile (2)"));
}

}  // namespace
