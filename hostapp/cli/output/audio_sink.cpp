/*
 * Writes imported audio as 32-bit floats to a WAV file, a raw file or standard output.
 * openAudioSink picks one of two sinks, libsndfile for WAV files and stdio for the rest, and
 * importAudio pulls blocks from an AudioReader, interleaves them and pushes them into the sink. A
 * sink takes any number of writes and then one finish, after which it must not be written to; its
 * destructor closes a file that was never finished.
 */
#include "hostapp/cli/output/audio_sink.h"

#include <fmt/format.h>
#include <sndfile.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hostapp/cli/output/output_target.h"
#include "hostapp/cli/output/progress.h"
#include "hostapp/cli/plugin/audio_reader.h"

namespace halvorn::cli {
namespace {

static_assert(std::endian::native == std::endian::little, "WAV and f32le samples are written as they lie in memory");

class SndfileSink : public AudioSink {
public:
    SndfileSink(SNDFILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~SndfileSink() override
    {
        if (file_ != nullptr) sf_close(file_);
    }
    bool write(const float* samples, std::uint32_t frames, std::string* error) override
    {
        // Counts sample frames, not single samples, so the result compares directly with frames
        // whatever the channel count.
        if (sf_writef_float(file_, samples, frames) == frames) return true;
        *error = fmt::format("cannot write {}: {}", path_, sf_strerror(file_));
        return false;
    }
    bool finish(std::string* error) override
    {
        // Closing is what completes the sizes in the WAV header, so its status decides whether the
        // file is good. The pointer is cleared whatever the status, or the destructor would close
        // the handle a second time.
        const int status = sf_close(file_);
        file_ = nullptr;
        if (status != 0) *error = fmt::format("cannot finish {}", path_);
        return status == 0;
    }

private:
    SNDFILE* file_;
    std::string path_;
};

// Raw floats into a stdio stream, after an optional header.
class StreamSink : public AudioSink {
public:
    // owned tells whether the sink may close the stream: true for a file opened for it, false for
    // standard output, which stays open for the rest of the process.
    StreamSink(std::FILE* file, bool owned, int channels, std::string name)
        : file_(file), owned_(owned), channels_(channels), name_(std::move(name))
    {
    }
    ~StreamSink() override
    {
        if (owned_ && file_ != nullptr) std::fclose(file_);
    }
    bool writeBytes(const void* bytes, std::size_t size, std::string* error)
    {
        if (std::fwrite(bytes, 1, size, file_) == size) return true;
        *error = fmt::format("cannot write {}: {}", name_, std::strerror(errno));
        return false;
    }
    bool write(const float* samples, std::uint32_t frames, std::string* error) override
    {
        // Frames to bytes: 1024 stereo frames are 4 * 1024 * 2 = 8192 bytes.
        return writeBytes(samples, sizeof(float) * frames * static_cast<std::size_t>(channels_), error);
    }
    bool finish(std::string* error) override
    {
        // Buffered data may reach the disk or pipe only now, so a full disk can first show up
        // here. After fclose the pointer is invalid even on failure, hence the null for an owned
        // file.
        const int status = owned_ ? std::fclose(file_) : std::fflush(file_);
        file_ = owned_ ? nullptr : file_;
        if (status != 0) *error = fmt::format("cannot finish {}: {}", name_, std::strerror(errno));
        return status == 0;
    }

private:
    std::FILE* file_;
    bool owned_;
    int channels_;
    std::string name_;
};

// A WAV header for IEEE float samples whose length is not known yet.
std::array<std::uint8_t, 44> openLengthWavHeader(int channels, int sampleRate)
{
    std::array<std::uint8_t, 44> h{};
    // Stores the low `bytes` bytes of value, lowest first, as RIFF wants: put(16, 16, 4) writes 10
    // 00 00 00 in hex.
    const auto put = [&h](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const auto tag = [&h](std::size_t at, const char* text) { std::memcpy(h.data() + at, text, 4); };
    // Bytes per sample frame, four for each channel. Stereo at 48000 Hz gives 8, and 48000 * 8 =
    // 384000 for the bytes per second at offset 28.
    const auto blockAlign = 4u * static_cast<std::uint32_t>(channels);
    tag(0, "RIFF"), put(4, 0xFFFFFFFF, 4), tag(8, "WAVE");
    tag(12, "fmt "), put(16, 16, 4), put(20, 3 /* WAVE_FORMAT_IEEE_FLOAT */, 2), put(22, static_cast<std::uint32_t>(channels), 2);
    put(24, static_cast<std::uint32_t>(sampleRate), 4), put(28, static_cast<std::uint32_t>(sampleRate) * blockAlign, 4);
    put(32, blockAlign, 2), put(34, 32, 2);
    tag(36, "data"), put(40, 0xFFFFFFFF, 4);
    return h;
}

}  // namespace

std::unique_ptr<AudioSink> openAudioSink(const std::string& path, AudioFileFormat format, int channels, int sampleRate,
                                         std::string* error)
{
    // Both formats go through stdio here, because a pipe cannot seek back to fill in the sizes
    // once the length is known. Only the header sets WAV apart from raw floats.
    if (isStandardOutput(path)) {
        auto sink = std::make_unique<StreamSink>(binaryStandardOutput(), false, channels, "standard output");
        if (format == AudioFileFormat::wav) {
            const auto header = openLengthWavHeader(channels, sampleRate);
            if (!sink->writeBytes(header.data(), header.size(), error)) return nullptr;
        }
        return sink;
    }
    if (format == AudioFileFormat::f32le) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            *error = fmt::format("cannot create {}: {}", path, std::strerror(errno));
            return nullptr;
        }
        return std::make_unique<StreamSink>(file, true, channels, path);
    }
    // For writing, libsndfile takes the channels, rate and format from this record, so they must
    // be set before sf_open.
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = fmt::format("cannot create {}: {}", path, sf_strerror(nullptr));
        return nullptr;
    }
    return std::make_unique<SndfileSink>(file, path);
}

std::string importAudio(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, std::uint32_t chunk,
                        AudioSink& sink, ProgressBar* progress)
{
    AudioReader reader(plugin, file, audio, chunk);
    std::vector<float> interleaved;
    std::string error;
    // next() returns false at the end of the audio and also when the plugin refuses a request, so
    // the result has to be checked after the loop.
    while (reader.next()) {
        // The reader gives one array per channel, the sinks want them woven together: for stereo,
        // frame 5 of channel 1 lands at 5 * 2 + 1 = 11. The size follows each block, as the block
        // length can vary.
        interleaved.resize(static_cast<std::size_t>(reader.frames()) * static_cast<std::size_t>(audio.channels));
        for (std::uint32_t i = 0; i < reader.frames(); ++i)
            for (int c = 0; c < audio.channels; ++c) interleaved[i * static_cast<std::size_t>(audio.channels) + c] = reader.channel(c)[i];
        if (!sink.write(interleaved.data(), reader.frames(), &error)) return error;
        if (progress != nullptr) progress->update(reader.position() + reader.frames());
    }
    if (reader.result() != resNoError)
        return fmt::format("audio at frame {}: selImportAudio refused: {}", reader.position(), resultText(reader.result()));
    // Reached only when all blocks were read and written; on an earlier return the sink's
    // destructor does the closing.
    if (!sink.finish(&error)) return error;
    return "";
}

}  // namespace halvorn::cli
