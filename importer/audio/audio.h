// Audio: the handler (audio_handler.h), the sample conversions and the audio import.
#pragma once

#include <cstdint>

#include "importer/audio/audio_handler.h"
#include "importer/host/records.h"

namespace halvorn {

// cmdImportAudio. Fills request->channelBuffers[c][0 .. frameCount) for every output channel:
// samples read in order from the stream (a request at position 0 rewinds; any other position
// continues where the last request stopped), then 0.0 beyond the end of the audio.
// resNoError; resPastEnd (start beyond the end); resReadFailed / resNoAudioData from a read;
// resNoAudioData for a record without audio (nothing touched).
std::int32_t importAudio(InstanceHandle handle, AudioRequest* request);

// The audio length in sample frames: nSamplesPerSec x duration (100 ns) / 10^7, truncated, and
// never more than 2147483647. Shared by the open (totalSamples) and the information.
std::int64_t audioLengthFrames(std::uint32_t samplesPerSecond, std::int64_t duration);

// The readCallback installed by openStreams: reads whole sample frames through the record's
// IAudioData / IAudioStreamSample, straight into destination. resNoError or resReadFailed.
std::int32_t readStreamAudio(LocalRec* record, AudioHandler* handler, std::int64_t position,
                             std::uint32_t wanted, std::uint8_t* destination, std::int32_t* delivered);

}  // namespace halvorn
