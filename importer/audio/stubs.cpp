// Temporary stand-ins until the audio code lands; each file that implements one removes it here.
#include "importer/audio/audio.h"
#include "importer/host/results.h"

namespace halvorn {
std::int32_t importAudio(InstanceHandle, AudioRequest*) { return resNoAudioData; }
std::int32_t readStreamAudio(LocalRec*, AudioHandler*, std::int64_t, std::uint32_t, std::uint8_t*, std::int32_t*)
{
    return resReadFailed;
}
}  // namespace halvorn
