/*
 * Walks a file's audio through selImportAudio, reusing one set of channel buffers, so a successful
 * next replaces the samples of the chunk before.
 */
#include "hostapp/cli/plugin/audio_reader.h"

#include <algorithm>

namespace halvorn::cli {

AudioReader::AudioReader(const Plugin& plugin, const OpenFile& file, const AudioFacts& audio, std::uint32_t chunk)
    : plugin_(plugin),
      file_(file),
      length_(audio.length),
      chunk_(chunk),
      planes_(static_cast<std::size_t>(std::max(audio.channels, 0)), std::vector<float>(chunk))
{
    // The pointers stay valid because planes_ is not resized after construction.
    for (auto& plane : planes_) buffers_.push_back(plane.data());
}

bool AudioReader::next()
{
    // Stepping over the previous chunk here keeps position() on the current one between calls. A
    // length of 2500 with chunk 1024 gives starts 0, 1024 and 2048, the last with 452 frames.
    position_ += frames_;
    frames_ = 0;
    if (result_ != resNoError || position_ >= length_ || planes_.empty()) return false;
    const auto frames = static_cast<std::uint32_t>(std::min<std::int64_t>(chunk_, length_ - position_));
    AudioRequest request{};
    request.position = position_;
    request.frameCount = frames;
    request.channelBuffers = buffers_.data();
    result_ = plugin_.call(selImportAudio, reinterpret_cast<std::intptr_t>(file_.fileRef()), reinterpret_cast<std::intptr_t>(&request));
    if (result_ != resNoError) return false;
    frames_ = frames;
    return true;
}

}  // namespace halvorn::cli
