// info as a probe: the streams the host reads from the AVI header, held against ffprobe's answer
// for the same files, and the importer's figures under names that say they are the host's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

using halvorn::cli::testing::ffmpeg;
using halvorn::cli::testing::runHostSplit;
using nlohmann::json;
using ::testing::HasSubstr;

json ffprobeStreams(const std::string& path)
{
    return json::parse(halvorn::cli::testing::commandOutput("ffprobe -v error -show_streams -of json '" + path + "'"))["streams"];
}

class InfoProbeTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static inline std::string multi_;  // MJPEG at 24000/1001 shown 16:9, MP3 with a title, and a second (u8) audio stream

    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_probe");
        ASSERT_TRUE(clips_->made);
        multi_ = (clips_->dir / "multi.avi").string();
        ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc=size=96x64:rate=24000/1001 -f lavfi -i sine=sample_rate=44100 "
                           "-f lavfi -i sine=frequency=300:sample_rate=22050 -map 0 -map 1 -map 2 -t 1 -c:v mjpeg -aspect 16:9 "
                           "-c:a:0 libmp3lame -c:a:1 pcm_u8 -metadata:s:a:0 title=Commentary '" + multi_ + "'"));
    }
    static void TearDownTestSuite() { clips_.reset(); }
};

TEST_F(InfoProbeTest, StreamsAgreeWithFfprobe)
{
    // ffprobe writes some numbers as strings; the host writes them as numbers. ffprobe's audio
    // duration is an estimate from the bit rate for PCM in AVI (0.513 s for 4000 samples at 8 kHz),
    // so durations are held against video streams only.
    enum class Kind { same, number, videoNumber };
    struct Field {
        const char* name;
        Kind kind;
        bool required;  // the host must give it whenever ffprobe does
    };
    const Field fields[] = {
        {"index", Kind::same, true},          {"codec_type", Kind::same, true},        {"codec_name", Kind::same, true},
        {"codec_tag_string", Kind::same, true}, {"codec_tag", Kind::same, true},        {"width", Kind::same, true},
        {"height", Kind::same, true},         {"sample_aspect_ratio", Kind::same, true}, {"display_aspect_ratio", Kind::same, true},
        {"r_frame_rate", Kind::same, false},  {"time_base", Kind::same, true},          {"sample_rate", Kind::number, true},
        {"channels", Kind::same, true},       {"duration", Kind::videoNumber, false},        {"bit_rate", Kind::number, false},
        {"pix_fmt", Kind::same, false},       {"sample_fmt", Kind::same, false},        {"tags", Kind::same, true},
    };
    for (const std::string& file : {clips_->clip, clips_->audioOnly, multi_}) {
        SCOPED_TRACE(file);
        const auto run = runHostSplit("info --json '" + file + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        const json ours = json::parse(run.out)["streams"];
        const json theirs = ffprobeStreams(file);
        ASSERT_EQ(ours.size(), theirs.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            for (const Field& f : fields) {
                SCOPED_TRACE(std::to_string(i) + " " + f.name);
                if (!theirs[i].contains(f.name)) continue;
                const bool videoRate = std::string(f.name) == "r_frame_rate" && theirs[i]["codec_type"] == "video";
                if (!ours[i].contains(f.name)) {
                    EXPECT_FALSE(f.required || videoRate);
                    continue;
                }
                const json& theirValue = theirs[i][f.name];
                if (f.kind == Kind::videoNumber && theirs[i]["codec_type"] != "video") continue;
                if (f.kind == Kind::same)
                    EXPECT_EQ(ours[i][f.name], theirValue);
                else
                    EXPECT_NEAR(ours[i][f.name].get<double>(), std::stod(theirValue.get<std::string>()), 1e-6);
            }
        // nb_frames, for video: ffprobe counts the index, the host reads the header.
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (theirs[i]["codec_type"] == "video") {
                EXPECT_EQ(std::to_string(ours[i]["nb_frames"].get<int>()), theirs[i]["nb_frames"]);
            }
    }
}

TEST_F(InfoProbeTest, TheFilesRateAndStreamsBesideTheHostsFigures)
{
    const auto run = runHostSplit("info '" + multi_ + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("stream 0: video, mjpeg (MJPG), 96x64, aspect 16:9 (pixels 32:27), 24000/1001 fps, 25 frames"));
    EXPECT_THAT(run.out, HasSubstr("stream 1: audio, mp3 (U[0][0][0]), 44100 Hz, 1 channel, 1.045 s, \"Commentary\"  [imported]"));
    EXPECT_THAT(run.out, HasSubstr("stream 2: audio, pcm_u8 ([1][0][0][0]), 22050 Hz, 1 channel, 8-bit, 176 kb/s, 1.000 s  [not imported]"));
    EXPECT_THAT(run.out, HasSubstr("video: 96x64, 24000/1001 fps in the file (the host's 2398/100 = 23.980 fps), 25 frames, 1.043 s (2500 units)"));
    EXPECT_THAT(run.out, HasSubstr("audio: the stream holds 1.045 s; its last 0.002 s, past the video's end, are not imported"));

    const json info = json::parse(runHostSplit("info --json '" + multi_ + "'").out);
    EXPECT_EQ(info["video"], json::parse(R"({"stream_index":0,"width":96,"height":64,"r_frame_rate":"24000/1001","nb_frames":25,
        "duration":1.0427083333333333,"host_rate":2398,"host_scale":100,"host_fps":23.98,"duration_units":2500})"));
    EXPECT_EQ(info["audio"]["stream_index"], 1);
    EXPECT_EQ(info["audio"]["sample_rate"], 44100);
    EXPECT_EQ(info["audio"]["nb_samples"], 45983);
    EXPECT_NEAR(info["audio"]["stream_duration"].get<double>(), 1.044898, 1e-6);
}

}  // namespace
