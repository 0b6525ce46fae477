// ScriptedStream: a stand-in audio stream behind an AudioHandler's readCallback. It reads in
// order like the real stream (the position it is given only stops it at the end), can be
// rewound, and follows a script of per-read limits and failures. Sample (frame f, channel c) is
// the signed 16-bit value f x channels + c, so every delivered float names the frame it came from.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "importer/audio/audio_handler.h"

namespace halvorn::testing_audio {

struct ReadStep {
    std::uint32_t maxFrames = 0xFFFFFFFF;  // deliver at most this many frames
    std::int32_t result = 0;               // non-zero: fail with this code, delivering nothing
};

struct ReadCall {
    std::int64_t position;
    std::uint32_t wanted;
};

class ScriptedStream {
public:
    // A stream of frames 16-bit frames of channels samples, installed on handler.
    ScriptedStream(AudioHandler& handler, std::uint32_t channels, std::int64_t frames) : channels_(channels), frames_(frames)
    {
        current() = this;
        handler.setChannels(channels, channels);
        handler.bytesPerSample = 2;
        handler.sampleType = sampleS16;
        handler.readCallback = &ScriptedStream::read;
        handler.flags = 1;
        handler.totalSamples = frames;
        handler.setBufferSize(32768);
        handler.nextPosition = 0;
    }
    ~ScriptedStream() { current() = nullptr; }
    ScriptedStream(const ScriptedStream&) = delete;
    ScriptedStream& operator=(const ScriptedStream&) = delete;

    // The float of sample (frame, channel) as the conversion must give it.
    float expected(std::int64_t frame, std::uint32_t channel) const
    {
        return static_cast<float>(sampleAt(frame, channel)) * 0x1p-15f;
    }
    void rewind() { cursor_ = 0; }
    void then(ReadStep step) { script_.push_back(step); }
    const std::vector<ReadCall>& calls() const { return calls_; }
    std::int64_t cursor() const { return cursor_; }

    static std::int32_t read(LocalRec*, AudioHandler*, std::int64_t position, std::uint32_t wanted,
                             std::uint8_t* destination, std::int32_t* delivered)
    {
        return current()->readNext(position, wanted, destination, delivered);
    }

private:
    static ScriptedStream*& current()
    {
        static ScriptedStream* stream = nullptr;
        return stream;
    }
    std::int16_t sampleAt(std::int64_t frame, std::uint32_t channel) const
    {
        return static_cast<std::int16_t>(frame * channels_ + channel);
    }
    std::int32_t readNext(std::int64_t position, std::uint32_t wanted, std::uint8_t* destination, std::int32_t* delivered)
    {
        *delivered = 0;
        calls_.push_back({position, wanted});
        ReadStep step;
        if (!script_.empty()) {
            step = script_.front();
            script_.pop_front();
        }
        if (step.result != 0) {
            return step.result;
        }
        const std::int64_t frames = std::min<std::int64_t>({wanted, step.maxFrames, frames_ - cursor_});
        for (std::int64_t f = 0; f < frames; ++f) {
            for (std::uint32_t c = 0; c < channels_; ++c) {
                const std::int16_t v = sampleAt(cursor_ + f, c);
                std::memcpy(destination + (f * channels_ + c) * 2, &v, 2);
            }
        }
        cursor_ += frames;
        *delivered = static_cast<std::int32_t>(frames);
        return 0;
    }

    std::uint32_t channels_;
    std::int64_t frames_;
    std::int64_t cursor_ = 0;
    std::deque<ReadStep> script_;
    std::vector<ReadCall> calls_;
};

}  // namespace halvorn::testing_audio
