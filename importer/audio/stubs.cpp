// Temporary stand-ins until the audio code lands; each file that implements one removes it here.
#include "importer/audio/audio.h"
#include "importer/host/results.h"

namespace halvorn {
AudioHandler::AudioHandler(std::uint32_t max) : maxChannels(max) {}
AudioHandler::~AudioHandler() = default;
void AudioHandler::setChannels(std::uint32_t, std::uint32_t) {}
void AudioHandler::setBufferSize(std::int32_t) {}
void AudioHandler::clearBuffer() {}
void AudioHandler::prepareBuffer() {}
void AudioHandler::copyOut(float* const*, std::int64_t&, std::uint32_t&, std::uint32_t&) const {}
std::int32_t AudioHandler::fillBuffer(std::int64_t, LocalRec*) { return resNoAudioData; }
void AudioHandler::releaseBuffers() {}
std::int32_t importAudio(InstanceHandle, AudioRequest*) { return resNoAudioData; }
std::int32_t readStreamAudio(LocalRec*, AudioHandler*, std::int64_t, std::uint32_t, std::uint8_t*, std::int32_t*)
{
    return resReadFailed;
}
}  // namespace halvorn
