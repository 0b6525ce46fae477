// Where imported audio goes: a 32-bit float WAV file (through libsndfile), a WAV stream of open
// length on standard output (the sizes left at 0xFFFFFFFF, as ffmpeg writes to a pipe), or raw
// interleaved little-endian floats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {

enum class AudioFileFormat { wav, f32le };

class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Interleaved samples of `frames` sample frames. False, with *error set, on failure.
    virtual bool write(const float* interleaved, std::uint32_t frames, std::string* error) = 0;
    virtual bool finish(std::string* error) = 0;
};

// path "-" is standard output. Null, with *error set, when it cannot be created.
std::unique_ptr<AudioSink> openAudioSink(const std::string& path, AudioFileFormat format, int channels, int sampleRate,
                                         std::string* error);

class ProgressBar;

// The whole audio imported in requests of `chunk` frames into sink; empty, or what went wrong.
std::string importAudio(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, std::uint32_t chunk,
                        AudioSink& sink, ProgressBar* progress);

}  // namespace halvorn::cli
