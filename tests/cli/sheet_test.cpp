// sheet and demo: the PNG they write decodes, has the size of its layout, holds the plug-in's own
// thumbnails and a waveform per channel; the demo makes everything it names from nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "hostapp/cli/drawing/sheet.h"
#include "hostapp/cli/output/frame_output.h"
#include "hostapp/cli/plugin/frame_request.h"
#include "hostapp/cli/plugin/open_file.h"
#include "platform/test_seams.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"
#include "tests/cli/in_process_plugin.h"
#include "tests/cli/png_reading.h"

namespace {

namespace fs = std::filesystem;
using halvorn::FileInfoRecord;
using halvorn::resNoError;
using halvorn::cli::SheetLayout;
using halvorn::cli::SheetOptions;
using halvorn::cli::VideoFacts;
using halvorn::cli::testing::decodePng;
using halvorn::cli::testing::runHost;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Checks the sheet from two sides: the pure layout arithmetic, and the PNG that comes out of the
// host program or of writeSheet called in-process. The fixture makes the clips once and its tests
// share them and their folder, so each test writes a PNG under its own name. To know where to look
// in a decoded PNG, a test calls layoutSheet again with the options the sheet was made with and
// reads pixels at the resulting rectangles. The layout and demo tests need no fixture.
class SheetTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_sheet");
        ASSERT_TRUE(clips_->made);
    }
    static void TearDownTestSuite() { clips_.reset(); }
};

TEST(SheetLayoutTest, ThumbnailsSpanFirstToLastFrameAndStripsFollowTheChannels)
{
    struct Case {
        std::int64_t frames;
        int channels;
        std::vector<std::int64_t> thumbnails;
    };
    // With 4 x 3 = 12 cells and 40 frames, thumbnail i shows frame i * 39 / 11 rounded down: i = 1
    // gives 3, i = 2 gives 7 and i = 11 gives 39, the last frame. Five frames give five
    // thumbnails, without repeats to fill the cells. No frames give no thumbnails, yet the six
    // channels still get their strips.
    const Case cases[] = {
        {40, 2, {0, 3, 7, 10, 14, 17, 21, 24, 28, 31, 35, 39}},
        {5, 1, {0, 1, 2, 3, 4}},
        {1, 0, {0}},
        {0, 6, {}},
    };
    const VideoFacts video{64, 48, 2500, 100, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const SheetLayout layout = halvorn::cli::layoutSheet(SheetOptions{4, 3, 400}, video, c.frames, c.channels);
        EXPECT_THAT(layout.frames, ElementsAreArray(c.thumbnails));
        ASSERT_EQ(layout.thumbs.size(), c.thumbnails.size());
        ASSERT_EQ(layout.waves.size(), static_cast<std::size_t>(c.channels));
        // Everything inside the sheet and below the header; thumbnails keep the 4:3 frame shape.
        for (const auto& r : layout.thumbs) {
            // 4:3 means height * 4 equals width * 3, up to rounding to whole pixels. A width of 97
            // with height 73 gives 292 - 291 = 1 and passes; height 72 gives a difference of 3 and
            // fails.
            EXPECT_LE(std::abs(r.height * 4 - r.width * 3), 2) << r.width << "x" << r.height;
            EXPECT_LE(r.x + r.width, layout.width);
            EXPECT_LE(r.y + r.height, layout.height);
        }
        for (const auto& r : layout.waves) EXPECT_LE(r.y + r.height, layout.height);
    }
}

TEST_F(SheetTest, PngHoldsThePluginsThumbnailsAndAWaveformPerChannel)
{
    const fs::path png = clips_->dir / "sheet.png";
    const auto run = runHost("sheet '" + clips_->clip + "' --out '" + png.string() + "' --columns 3 --rows 2 --width 300");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto decoded = decodePng(png.string());
    ASSERT_TRUE(decoded.ok);

    // Declared before the open file, so that it is destroyed after it: the file goes while the
    // plug-in is still loaded and its session started.
    halvorn::cli::testing::InProcessPlugin loaded;
    // A failed load leaves the plugin pointer null, so this has to stop the test before the
    // pointer is dereferenced.
    ASSERT_TRUE(loaded.ready());
    halvorn::cli::OpenFile file(*loaded.plugin, clips_->clip);
    FileInfoRecord info{};
    ASSERT_EQ(file.getInfo(&info), resNoError);
    const VideoFacts video = halvorn::cli::videoFacts(info);
    // These options must match the command line above (3 columns, 2 rows, width 300); otherwise
    // the rectangles point at the wrong pixels.
    const SheetLayout layout = halvorn::cli::layoutSheet(SheetOptions{3, 2, 300}, video, video.frames(), info.channelCount);
    EXPECT_EQ(decoded.width, static_cast<std::uint32_t>(layout.width));
    EXPECT_EQ(decoded.height, static_cast<std::uint32_t>(layout.height));
    ASSERT_EQ(layout.thumbs.size(), 6u);
    ASSERT_EQ(layout.waves.size(), 2u);

    // The first and last thumbnails are the plug-in's frames 0 and 39 at the thumbnail size, pixel for pixel.
    halvorn::cli::HostRaster thumb(layout.thumbWidth, layout.thumbHeight);
    // With six thumbnails, t takes the values 0 and 5, the two ends of the frame range.
    for (const std::size_t t : {std::size_t{0}, layout.thumbs.size() - 1}) {
        SCOPED_TRACE(layout.frames[t]);
        ASSERT_EQ(halvorn::cli::requestFrame(*loaded.plugin, file, video, layout.frames[t], thumb), resNoError);
        const auto& at = layout.thumbs[t];
        int differing = 0;
        for (int y = 0; y < at.height; ++y)
            for (int x = 0; x < at.width; ++x) {
                const std::uint8_t* bgra = thumb.topDownRow(y) + x * 4;
                const std::uint8_t* rgba = decoded.pixel(at.x + x, at.y + y);
                // The raster holds blue first and the PNG red first, so channels 0 and 2 are
                // compared crosswise. The sum counts differing pixels, not channels, and alpha
                // must be fully opaque in the PNG.
                differing += rgba[0] != bgra[2] || rgba[1] != bgra[1] || rgba[2] != bgra[0] || rgba[3] != 255;
            }
        EXPECT_EQ(differing, 0);
    }

    // The tone of each channel is drawn in every column of its strip: a pixel of neither the
    // strip's background nor its axis, in the column's upper half.
    for (const auto& strip : layout.waves) {
        int emptyColumns = 0;
        for (int x = 0; x < strip.width; ++x) {
            bool drawn = false;
            // The scan leaves out the strip's top 12 rows and stops short of its middle: a strip
            // 60 high is read from row 12 to row 28. A strip under 28 high would leave no row to
            // scan, and each of its columns would count as empty.
            for (int y = strip.y + 12; y < strip.y + strip.height / 2 - 1; ++y) drawn = drawn || decoded.pixel(strip.x + x, y)[0] != 48;
            emptyColumns += !drawn;
        }
        EXPECT_EQ(emptyColumns, 0);
    }
}

// A file whose audio is refused still gets its thumbnails; the strips say what was refused.
TEST_F(SheetTest, RefusedAudioIsMarkedInItsStripsUnderTheThumbnails)
{
    // The sheet is written in this process because the fault is armed here; a host started with
    // runHost would be a separate process.
    halvorn::cli::testing::InProcessPlugin loaded;
    ASSERT_TRUE(loaded.ready());
    const fs::path png = clips_->dir / "refused-audio.png";
    halvorn::cli::SheetOutcome outcome;
    // Outlives the inner block because the layout is worked out from it again after the file is
    // closed.
    FileInfoRecord info{};
    {
        halvorn::cli::OpenFile file(*loaded.plugin, clips_->clip);
        ASSERT_EQ(file.getInfo(&info), resNoError);
        // Armed only after the file is open and its info read, so those steps run without it.
        // Leaving the block destroys the fault first, then the file.
        platform_test::ScopedFault fault(platform_test::Fault::audioUpdate, E_FAIL);
        outcome = halvorn::cli::writeSheet(*loaded.plugin, file, clips_->clip, info, SheetOptions{3, 2, 300}, png.string());
    }
    EXPECT_EQ(outcome.error, "");
    // One refusal is reported for the audio as a whole, although two channel strips are marked.
    ASSERT_EQ(outcome.refused.size(), 1u);
    EXPECT_THAT(outcome.refused[0], HasSubstr("audio at frame 0: selImportAudio refused: resReadFailed"));
    const auto decoded = decodePng(png.string());
    ASSERT_TRUE(decoded.ok);
    const VideoFacts video = halvorn::cli::videoFacts(info);
    const SheetLayout layout = halvorn::cli::layoutSheet(SheetOptions{3, 2, 300}, video, video.frames(), info.channelCount);
    ASSERT_EQ(layout.waves.size(), 2u);
    // Thumbnails drawn (testsrc is not the sheet's grey), strips in the refused colour.
    const auto& thumb = layout.thumbs.front();
    EXPECT_NE(decoded.pixel(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2)[0], 32);
    for (const auto& strip : layout.waves) {
        // Two pixels in from the right and bottom edges, so still inside the strip.
        const std::uint8_t* p = decoded.pixel(strip.x + strip.width - 2, strip.y + strip.height - 2);
        EXPECT_EQ(p[0], 120);
        EXPECT_EQ(p[2], 30);
    }
}

TEST_F(SheetTest, RefusalsAndUsageErrors)
{
    const fs::path png = clips_->dir / "refused.png";
    const auto notAvi = runHost("sheet '" + (clips_->dir / "missing.avi").string() + "' --out '" + png.string() + "'");
    EXPECT_EQ(notAvi.status, 1);
    EXPECT_THAT(notAvi.output, HasSubstr("selOpenFile refused"));
    // Checked before the later runs name the same path: a refused input must not leave an output
    // file behind.
    EXPECT_FALSE(fs::exists(png));
    // The clip itself is good, so status 2 comes from the options: 20 columns in 100 pixels leave
    // at most 5 pixels each. A refused file gives status 1 instead.
    EXPECT_EQ(runHost("sheet '" + clips_->clip + "' --out '" + png.string() + "' --columns 20 --width 100").status, 2);
    EXPECT_EQ(runHost("sheet '" + clips_->clip + "'").status, 2);
}

TEST(DemoTest, MakesTheSampleItsSheetAndItsAudioFromNothing)
{
    // Neither "new" nor "folder" exists yet, so the demo has to create nested folders. The process
    // id keeps simultaneous runs apart.
    const fs::path dir = fs::path(::testing::TempDir()) / ("halvorn_demo_" + std::to_string(getpid())) / "new" / "folder";
    const auto run = runHost("demo --out '" + dir.string() + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"sample.avi", "contact-sheet.png", "sample.wav"}) {
        EXPECT_THAT(run.output, HasSubstr((dir / name).string()));
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_THAT(run.output, HasSubstr("video 320x240 2500/100 (25.000 fps) 75 frames"));
    EXPECT_TRUE(decodePng((dir / "contact-sheet.png").string()).ok);

    SF_INFO format{};
    SNDFILE* wav = sf_open((dir / "sample.wav").c_str(), SFM_READ, &format);
    ASSERT_NE(wav, nullptr);
    // The format was filled in by sf_open and is a plain local struct, so it can still be read
    // after the close.
    sf_close(wav);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplerate, 48000);
    // 75 frames at 25 fps last 3 s, and 3 x 48000 = 144000 samples per channel.
    EXPECT_EQ(format.frames, 144000);

    // The sample is a file the plug-in reads back consistently.
    EXPECT_EQ(runHost("check '" + (dir / "sample.avi").string() + "'").status, 0);
    // Two levels up from "folder" is the folder named with the process id, so everything the demo
    // made goes with it.
    fs::remove_all(dir.parent_path().parent_path());
}

}  // namespace
