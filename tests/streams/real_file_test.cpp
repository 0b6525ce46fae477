// Generated AVI files through xImportEntry with the host runtime: the information against what
// the clip holds; every frame of a sequential and a seeded random-order run carrying the index it
// was asked for; uncompressed frames equal to their source bytes; a scaled destination; and
// nothing left alive after close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/audio/audio_handler.h"
#include "importer/entry/entry.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/streams/streams.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"
#include "tests/support/test_seed.h"

namespace {

using namespace halvorn;

// Each byte becomes one UTF-16 unit without any decoding, so the path has to be plain ASCII.
std::u16string widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The entry point takes its two parameters as integers, so whatever is pointed to must outlive the
// call.
std::intptr_t arg(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

// One file opened through the plug-in's entry point, as the host does it.
class PluginFile {
public:
    // The record points into path_, a member, so the characters stay in place as long as the
    // object does. The handle is taken from the slot whatever the result, so a test checks
    // openResult before it uses the file.
    explicit PluginFile(const std::string& path) : path_(widen(path))
    {
        OpenFileRecord record{};
        record.filePath = path_.c_str();
        openResult = xImportEntry(selOpenFile, host::hostParams(), arg(&slot_), arg(&record));
        handle = slot_.fileRef;
    }
    // Closes the file on early exits too, since a failed ASSERT returns from the test at once.
    ~PluginFile() { close(); }
    // Two copies would hold the same handle, and both destructors would close it.
    PluginFile(const PluginFile&) = delete;
    PluginFile& operator=(const PluginFile&) = delete;

    std::int32_t info(FileInfoRecord& out) const
    {
        // Here the handle travels inside a request record, while the frame selector takes it
        // directly as its first parameter.
        InfoRequest request{};
        request.fileRef = handle;
        return xImportEntry(selGetInfo, host::hostParams(), arg(&request), arg(&out));
    }

    // Requests frame `index` at the given size; the picture comes back top-down, 4 bytes a pixel.
    std::int32_t frame(std::int32_t index, std::int32_t scale, int width, int height, std::vector<std::uint8_t>& topDown)
    {
        const HostRasterFuncs& raster = *host::hostParams()->funcs->rasterFuncs;
        const RECT bounds{0, 0, width, height};
        const RasterHandle destination = raster.rasterNew(&bounds);
        FrameRequest request{};
        request.destWidth = width;
        request.destHeight = height;
        // Times count in units of the clip's rate, so a frame lasts scale units: frame 3 at scale
        // 100 is asked for at 300, at scale 1 at 3.
        request.frameTime = index * scale;
        request.destRaster = destination;
        const std::int32_t result = xImportEntry(selGetFrame, host::hostParams(), arg(handle), arg(&request));
        const RasterRecord* record = *destination;
        topDown.resize(std::size_t(width) * height * 4);
        // The source advances by rowBytes, which may include padding, and the output is packed. At
        // height 120, output row 0 comes from raster row 119 and output row 119 from raster row 0.
        for (int y = 0; y < height; ++y)  // row 0 of the raster is the bottom of the picture
            std::copy_n(record->pixels + std::ptrdiff_t(height - 1 - y) * record->rowBytes, width * 4,
                        topDown.begin() + std::ptrdiff_t(y) * width * 4);
        raster.rasterDispose(destination);
        // The copy and the disposal happen even when the import fails, so the raster is not leaked
        // and the picture means something only with resNoError.
        return result;
    }

    std::int32_t close()
    {
        // Makes repeated closes harmless: the destructor can run after an explicit close without
        // calling the plug-in again.
        if (handle == nullptr) return resNoError;
        FileRefSlot slot{handle};
        const std::int32_t result = xImportEntry(selCloseFile, host::hostParams(), arg(&slot), arg(handle));
        // Cleared whatever the result, so a close that failed is not tried a second time.
        handle = nullptr;
        return result;
    }

    std::int32_t openResult;
    InstanceHandle handle = nullptr;

private:
    std::u16string path_;
    FileRefSlot slot_{};
};

// The counts cover the whole process, so this holds only once every PluginFile is closed; callers
// end its scope or close it first.
void expectNothingAlive()
{
    EXPECT_EQ(platform_test::liveObjectCount(), 0);
    EXPECT_EQ(host::liveHandleCount(), 0);
    EXPECT_EQ(host::liveRasterCount(), 0);
}

// The clips share one length of 40 frames, which is 1.6 seconds at 25 fps. A case that needs
// something else changes the returned copy.
avigen::ClipOptions clip(avigen::Video video, int rateNum, int rateDen, avigen::Audio audio = avigen::Audio::None)
{
    avigen::ClipOptions options;
    options.video = video;
    options.rateNum = rateNum;
    options.rateDen = rateDen;
    options.audio = audio;
    options.frames = 40;
    return options;
}

// The expected values stand apart from the options because they don't always follow from them: the
// DV rows ask for no separate audio and still expect 16-bit sound.
struct InfoCase {
    const char* name;
    avigen::ClipOptions options;
    std::int32_t rate;
    std::int32_t scale;
    bool type2;
    std::int32_t sampleType;  // 0: no audio
};

TEST(RealFiles, InformationMatchesWhatTheClipHolds)
{
    using avigen::Audio;
    using avigen::Video;
    avigen::ClipOptions audioOnly = clip(Video::None, 25, 1, Audio::PcmS16);
    // With no video to set the length, the expected sample count comes from this value: 2 seconds
    // at 48000 Hz would be 96000.
    audioOnly.audioSeconds = 2;
    // Rates are expected in hundredths with scale 100, so 30000/1001 becomes 2997/100 and 24/1
    // becomes 2400/100. PAL DV is the exception and keeps 25/1.
    const InfoCase cases[] = {
        {"uncompressed 25 fps", clip(Video::RawBgr24, 25, 1), 2500, 100, false, 0},
        {"MJPEG 29.97 fps with 16-bit PCM", clip(Video::Mjpeg, 30000, 1001, Audio::PcmS16), 2997, 100, false, sampleS16},
        {"MJPEG 24 fps with 8-bit PCM", clip(Video::Mjpeg, 24, 1, Audio::PcmU8), 2400, 100, false, sampleU8},
        {"uncompressed 60 fps with ADPCM", clip(Video::RawBgr24, 60, 1, Audio::AdpcmMs), 6000, 100, false, sampleS16},
        {"DV NTSC", clip(Video::DvNtsc, 30000, 1001), 2997, 100, true, sampleS16},
        {"DV PAL", clip(Video::DvPal, 25, 1), 25, 1, true, sampleS16},
        {"audio only", audioOnly, 0, 0, false, sampleS16},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = avigen::clipPath(c.options);
        const avigen::ClipGeometry geometry = avigen::geometry(c.options);
        {
            // The inner block destroys the file before the check for live objects that follows it.
            PluginFile file(path);
            ASSERT_EQ(file.openResult, resNoError);
            FileInfoRecord info{};
            ASSERT_EQ(file.info(info), resNoError);
            const bool video = c.options.video != Video::None;
            // The unary plus hands the macro a temporary value, where the bare field would be
            // bound by reference.
            EXPECT_EQ(+info.hasVideo, video ? 1 : 0);
            if (video) {
                EXPECT_EQ(+info.frameWidth, geometry.width);
                EXPECT_EQ(+info.frameHeight, geometry.height);
                EXPECT_EQ(+info.rate, c.rate);
                EXPECT_EQ(+info.scale, c.scale);
                // Duration counts in the same units as frame times: 40 frames give 4000 at scale
                // 100, but 40 for PAL DV at scale 1.
                EXPECT_EQ(+info.duration, c.options.frames * c.scale);
            }
            EXPECT_EQ(+info.hasAudio, c.sampleType != 0 ? 1 : 0);
            if (c.sampleType != 0) {
                EXPECT_EQ(+info.channelCount, c.options.channels);
                EXPECT_EQ(+info.sampleRate, float(c.options.sampleRate));
                EXPECT_EQ(+info.sampleType, c.sampleType);
                // The length follows the duration of the graph that supplies it: the video's
                // when there is video. Within a frame of audio of what was encoded.
                const double seconds = video ? double(c.options.frames) * geometry.rateDen / geometry.rateNum
                                             : c.options.audioSeconds;
                // The tolerance is one frame at 24 fps. At 48000 Hz, 40 frames at 24 fps last
                // 1.667 seconds, so 80000 samples are expected, give or take 2000.
                EXPECT_NEAR(double(+info.audioLength), seconds * c.options.sampleRate, c.options.sampleRate / 24.0);
                // Reads the plug-in's own instance data through the handle, so it has to come
                // before the close.
                EXPECT_EQ((*file.handle)->audioHandler->totalSamples, +info.audioLength);
            }
            EXPECT_EQ(file.close(), resNoError);
            EXPECT_EQ(file.close(), resNoError);  // a second close finds nothing
        }
        expectNothingAlive();
    }
}

struct FramesCase {
    const char* name;
    avigen::ClipOptions options;
};

TEST(RealFiles, EveryFrameCarriesItsIndexInSequentialAndRandomOrder)
{
    using avigen::Video;
    // Takes the options by value and returns the changed copy. B-frames are stored out of display
    // order, so these clips also test that pictures come back reordered.
    auto withBFrames = [](avigen::ClipOptions options) {
        options.bFrames = 2;
        return options;
    };
    const FramesCase cases[] = {
        {"uncompressed 25", clip(Video::RawBgr24, 25, 1)},
        {"MJPEG 29.97", clip(Video::Mjpeg, 30000, 1001)},
        {"DV PAL (scale 1)", clip(Video::DvPal, 25, 1)},
        {"DV NTSC", clip(Video::DvNtsc, 30000, 1001)},
        {"FFV1 24", clip(Video::Ffv1, 24, 1)},
        {"MPEG-4 video 23.976 B-frames", withBFrames(clip(Video::Mpeg4, 24000, 1001))},
        {"H.264 60 B-frames", withBFrames(clip(Video::H264, 60, 1))},
        {"H.264 29.97 B-frames", withBFrames(clip(Video::H264, 30000, 1001))},
    };
    const unsigned seed = halvorn_test::testSeed();
    // One generator serves all the cases, so a case's shuffle depends on the seed and on the cases
    // run before it.
    std::mt19937 random(seed);
    for (const FramesCase& c : cases) {
        SCOPED_TRACE(c.name);
        const avigen::ClipGeometry geometry = avigen::geometry(c.options);
        {
            PluginFile file(avigen::clipPath(c.options));
            ASSERT_EQ(file.openResult, resNoError);
            FileInfoRecord info{};
            ASSERT_EQ(file.info(info), resNoError);
            std::vector<std::int32_t> order(c.options.frames);
            std::iota(order.begin(), order.end(), 0);
            std::vector<std::int32_t> shuffled = order;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            // Each clip gets 80 requests on one open file: 0 to 39 in order, then the same indices
            // shuffled, so the random run starts from the state the sequential one left.
            order.insert(order.end(), shuffled.begin(), shuffled.end());
            std::vector<std::uint8_t> picture;
            for (const std::int32_t index : order) {
                SCOPED_TRACE("frame " + std::to_string(index));
                ASSERT_EQ(file.frame(index, +info.scale, geometry.width, geometry.height, picture), resNoError);
                // The index is read back from the picture itself, so lossy codecs can be checked
                // without comparing bytes.
                ASSERT_EQ(avigen::readFrameIndex(picture.data(), geometry.width, geometry.height, geometry.width * 4, 4),
                          index);
            }
        }
        expectNothingAlive();
    }
}

TEST(RealFiles, UncompressedFramesEqualTheirSourceAndOtherSizesAreScaled)
{
    const avigen::ClipOptions options = clip(avigen::Video::RawBgr24, 25, 1);
    PluginFile file(avigen::clipPath(options));
    ASSERT_EQ(file.openResult, resNoError);
    std::vector<std::uint8_t> picture;
    // The order covers the first frame, its successor, a jump ahead, a jump back and the last
    // frame.
    for (const std::int32_t index : {0, 1, 17, 3, options.frames - 1}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(file.frame(index, 100, options.width, options.height, picture), resNoError);
        const std::vector<std::uint8_t> source = avigen::framePicture(index, options.width, options.height);
        std::vector<std::uint8_t> expected;
        // The source has three bytes a pixel and the result four, so each pixel gains an alpha of
        // 255. The comparison is exact, alpha and total size included.
        for (std::size_t i = 0; i < source.size(); i += 3)
            expected.insert(expected.end(), {source[i], source[i + 1], source[i + 2], 255});
        ASSERT_EQ(picture, expected);
    }
    // Counted after frames have been delivered at the clip's own size, so rasters kept from those
    // requests are already included. The destination made for the next request is disposed of
    // before it returns.
    const long rastersBefore = host::liveRasterCount();
    ASSERT_EQ(file.frame(9, 100, 2 * options.width, 2 * options.height, picture), resNoError);
    // The row stride is twice the width times 4 bytes, hence 8 times the original width.
    EXPECT_EQ(avigen::readFrameIndex(picture.data(), 2 * options.width, 2 * options.height, 8 * options.width, 4), 9);
    EXPECT_EQ(host::liveRasterCount(), rastersBefore);  // the frame raster keeps the frame's size, no new one
    // The file is still in scope here, so without this its objects would be counted as alive.
    file.close();
    expectNothingAlive();
}

}  // namespace
