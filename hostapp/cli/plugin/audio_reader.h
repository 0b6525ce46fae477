// Importing a file's whole audio in order, one selImportAudio request per chunk, from position 0
// on (the first request rewinds), into one float buffer per channel.
#pragma once

#include <cstdint>
#include <vector>

#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {

class AudioReader {
public:
    // channels and length as the file's information reported them; chunk > 0.
    AudioReader(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, std::uint32_t chunk);

    // Imports the next chunk. False at the end of the audio or when the plug-in refused (then
    // result() is its answer).
    bool next();

    std::int32_t result() const { return result_; }
    std::int64_t position() const { return position_; }  // the first frame of the current chunk
    std::uint32_t frames() const { return frames_; }     // frames in the current chunk
    const float* channel(int c) const { return planes_[static_cast<std::size_t>(c)].data(); }
    int channels() const { return static_cast<int>(planes_.size()); }

private:
    const Plugin& plugin_;
    const OpenFile& file_;
    std::int64_t length_;
    std::uint32_t chunk_;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> buffers_;
    std::int64_t position_ = 0;
    std::uint32_t frames_ = 0;
    std::int32_t result_ = resNoError;
};

}  // namespace halvorn::cli
