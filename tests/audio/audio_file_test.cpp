// Whole generated files imported through xImportEntry in chunks, against the ffmpeg command's own
// decode of the same file: equal bit for bit, then silence beyond the end.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/audio/audio_handler.h"
#include "importer/entry/entry.h"
#include "importer/host/records.h"
#include "importer/host/results.h"
#include "importer/host/selectors.h"
#include "importer/instance/local_rec.h"
#include "tests/support/avigen.h"

namespace halvorn {
namespace {

struct FileCase {
    const char* name;
    avigen::Audio audio;
    int channels;
    bool compressed;  // ffmpeg's reference: its 16-bit decode scaled by 2^-15
};

const FileCase kFiles[] = {
    {"pcm u8", avigen::Audio::PcmU8, 2, false},       {"pcm s16 mono", avigen::Audio::PcmS16, 1, false},
    {"pcm s16 stereo", avigen::Audio::PcmS16, 2, false}, {"pcm s24", avigen::Audio::PcmS24, 2, false},
    {"pcm s32", avigen::Audio::PcmS32, 2, false},     {"pcm f32", avigen::Audio::PcmF32, 2, false},
    {"pcm f64", avigen::Audio::PcmF64, 2, false},     {"adpcm", avigen::Audio::AdpcmMs, 2, true},
    {"mp3", avigen::Audio::Mp3, 2, true},
};

struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
};

// The ffmpeg command's decode, interleaved floats.
std::vector<float> ffmpegDecode(const std::string& path, bool compressed)
{
    const std::string command = "ffmpeg -v error -i '" + path + "' " +
                                (compressed ? "-f s16le -c:a pcm_s16le -" : "-f f32le -c:a pcm_f32le -");
    std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
    std::vector<std::uint8_t> bytes;
    if (pipe) {
        std::uint8_t chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    std::vector<float> samples;
    if (compressed) {
        for (std::size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            std::int16_t v;
            std::memcpy(&v, bytes.data() + i, 2);
            samples.push_back(static_cast<float>(v) * 0x1p-15f);
        }
    } else {
        samples.resize(bytes.size() / 4);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    }
    return samples;
}

class AudioFile : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartupRecord startupRecord{};
        xImportEntry(selStartup, host::hostParams(), reinterpret_cast<std::intptr_t>(&startupRecord), 0);
    }
    static void TearDownTestSuite() { xImportEntry(selShutdown, host::hostParams(), 0, 0); }

    // Opens the file; "" or why it could not.
    std::string open(const std::string& path)
    {
        path16_ = host::toUtf16(path);
        OpenFileRecord record{};
        record.filePath = path16_.c_str();
        const std::int32_t result = xImportEntry(selOpenFile, host::hostParams(), reinterpret_cast<std::intptr_t>(&slot_),
                                                 reinterpret_cast<std::intptr_t>(&record));
        if (result != resNoError || slot_.fileRef == nullptr) {
            return "selOpenFile answered " + std::to_string(result);
        }
        if ((*slot_.fileRef)->audioHandler == nullptr) {
            return "the file opened without an audio handler";
        }
        return "";
    }
    void TearDown() override
    {
        if (slot_.fileRef != nullptr) {
            xImportEntry(selCloseFile, host::hostParams(), reinterpret_cast<std::intptr_t>(&slot_),
                         reinterpret_cast<std::intptr_t>(slot_.fileRef));
        }
    }
    std::int32_t importRun(std::int64_t position, std::uint32_t count, std::vector<std::vector<float>>& channels)
    {
        std::vector<float*> buffers;
        for (auto& channel : channels) {
            channel.assign(count, -9.0f);
            buffers.push_back(channel.data());
        }
        AudioRequest request{};
        request.position = position;
        request.frameCount = count;
        request.channelBuffers = buffers.data();
        return xImportEntry(selImportAudio, host::hostParams(), reinterpret_cast<std::intptr_t>(slot_.fileRef),
                            reinterpret_cast<std::intptr_t>(&request));
    }

    std::u16string path16_;
    FileRefSlot slot_{};
};

TEST_F(AudioFile, WholeAudioInChunksEqualsTheFfmpegDecode)
{
    for (const FileCase& file : kFiles) {
        SCOPED_TRACE(file.name);
        avigen::ClipOptions options;
        options.video = avigen::Video::None;
        options.audio = file.audio;
        options.channels = file.channels;
        options.audioSeconds = 0.5;
        options.plainWaveFormat = true;  // the open refuses WAVE_FORMAT_EXTENSIBLE
        std::string path;
        ASSERT_NO_THROW(path = avigen::clipPath(options));
        const std::vector<float> reference = ffmpegDecode(path, file.compressed);
        ASSERT_FALSE(reference.empty()) << "ffmpeg decoded nothing from " << path;
        ASSERT_EQ(open(path), "");
        const AudioHandler& handler = *(*slot_.fileRef)->audioHandler;
        const std::uint32_t channelCount = handler.outputChannelCount;
        ASSERT_EQ(channelCount, static_cast<std::uint32_t>(file.channels));
        const std::int64_t total = handler.totalSamples;
        const auto referenceFrames = static_cast<std::int64_t>(reference.size() / channelCount);
        ASSERT_GT(total, 0);

        for (std::uint32_t chunk : {1u, 1000u, 4096u, 100000u}) {
            SCOPED_TRACE(chunk);
            std::vector<std::vector<float>> channels(channelCount);
            // From position 0 on (a rewind), to a little beyond the end.
            for (std::int64_t position = 0; position < total + 10;) {
                ASSERT_EQ(importRun(position, chunk, channels), resNoError) << "at " << position;
                for (std::uint32_t k = 0; k < chunk; ++k) {
                    const std::int64_t frame = position + k;
                    for (std::uint32_t c = 0; c < channelCount; ++c) {
                        const float expected = frame >= total || frame >= referenceFrames
                                                   ? 0.0f
                                                   : reference[static_cast<std::size_t>(frame) * channelCount + c];
                        if (frame < total && frame >= referenceFrames) {
                            continue;  // the importer's length runs past ffmpeg's: nothing to compare
                        }
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(channels[c][k]), std::bit_cast<std::uint32_t>(expected))
                            << "frame " << frame << " channel " << c << ": " << channels[c][k] << " vs " << expected;
                    }
                }
                position += chunk;
            }
        }
        TearDown();
        slot_ = {};
    }
}

}  // namespace
}  // namespace halvorn
