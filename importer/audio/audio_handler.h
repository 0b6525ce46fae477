// AudioHandler: the audio window of one open file. It holds the raw bytes of a run of sample
// frames as the stream delivered them and the same samples converted to float and interleaved,
// and hands out runs de-interleaved into the host's per-channel buffers.
//
// Calling order: construct(6) -> setChannels(n, n) -> bytesPerSample, readCallback, flags,
// totalSamples, sampleType set directly -> setBufferSize(32768) -> nextPosition = 0 -> any number
// of copyOut / fillBuffer, and rewind whenever the stream restarts at 0 -> destruction
// (releaseBuffers). Positions and lengths count sample frames (one sample of every channel) from
// the start of the stream. No lock: every call runs inside a command of the owning LocalRec.
#pragma once

#include <cstdint>
#include <vector>

namespace halvorn {

struct LocalRec;
struct AudioHandler;

enum SampleType : std::uint32_t {
    sampleU8 = 2,   // unsigned 8-bit, 128 = silence
    sampleS16 = 3,  // signed 16-bit little-endian
    sampleS24 = 4,  // signed 24-bit little-endian
    sampleS32 = 5,  // signed 32-bit little-endian
    sampleF32 = 6,  // 32-bit IEEE float
    sampleF64 = 7,  // 64-bit IEEE float
};

// flags bit 0: the stream is read in order, so a request continues where the last one stopped and
// only a request at 0 rewinds.
constexpr std::uint32_t kSequentialReading = 1;

// Reads raw sample frames from the stream. Writes at most wanted frames (wanted x channelCount x
// bytesPerSample bytes) from destination on, writes 0 to *delivered before anything that can fail
// and the frames delivered at the end; changes no handler field but samplesPerBuffer. Returns 0
// or a result code that fillBuffer passes up unchanged.
using AudioReadCallback = std::int32_t (*)(LocalRec* record, AudioHandler* handler, std::int64_t position,
                                           std::uint32_t wanted, std::uint8_t* destination,
                                           std::int32_t* delivered);

struct AudioHandler {
    explicit AudioHandler(std::uint32_t maxChannels);
    ~AudioHandler();
    AudioHandler(const AudioHandler&) = delete;
    AudioHandler& operator=(const AudioHandler&) = delete;

    void setChannels(std::uint32_t sourceChannels, std::uint32_t outputChannels);
    void setBufferSize(std::int32_t bytes);
    // The stream was rewound to 0: the next position is 0, and the window's frames, which no longer
    // follow the stream, are dropped, so the next copyOut misses and the caller fills.
    void rewind();
    void clearBuffer();
    void prepareBuffer();
    // Delivers what the window holds of the run [position, position + remaining) into
    // outputs[c][offset ...] and advances the three values; a run starting outside the window
    // changes nothing.
    void copyOut(float* const* outputs, std::int64_t& position, std::uint32_t& remaining,
                 std::uint32_t& offset) const;
    // Moves the window to position: reads through readCallback and converts by sampleType.
    // resNoError, resNoAudioData (read delivered nothing) or the callback's own result.
    std::int32_t fillBuffer(std::int64_t position, LocalRec* record);
    void releaseBuffers();

    std::int64_t totalSamples = -1;
    std::uint32_t channelCount = 0;
    std::uint32_t outputChannelCount = 0;
    std::uint32_t bytesPerSample = 2;
    std::uint32_t sampleType = sampleS16;
    std::uint32_t flags = 0xFFFFFFFF;           // kSequentialReading
    std::int32_t samplesPerBuffer = -1;
    std::uint32_t valuesPerBuffer = 0xFFFFFFFF;
    std::int64_t bufferStart = -1;
    std::int64_t nextPosition = -1;
    AudioReadCallback readCallback = nullptr;
    std::uint32_t maxChannels;
    std::vector<std::uint8_t> rawBuffer;
    std::vector<float> floatBuffer;
};

}  // namespace halvorn
