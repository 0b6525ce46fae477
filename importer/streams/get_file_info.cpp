#include <cstdint>

#include "importer/audio/audio.h"
#include "importer/audio/audio_handler.h"
#include "importer/host/results.h"
#include "importer/streams/streams.h"

namespace halvorn {
namespace {

constexpr std::uint32_t kVideoCodecMpeg = 0x4D504547;  // 'MPEG'
constexpr std::int32_t kMostFramesPerSecond = 1000;

}  // namespace

std::int32_t getFileInfo(InstanceHandle handle, FileInfoRecord* info)
{
    if (handle == nullptr || *handle == nullptr || info == nullptr) return resBadFile;
    const LocalRec& rec = **handle;

    if (rec.hasVideo != 0) {
        if (rec.avgTimePerFrame == 0) return resNoTiming;
        info->hasVideo = 1;
        info->videoByte31 = 0;
        info->videoByte32 = 0;
        info->frameWidth = static_cast<std::int32_t>(rec.surfaceDesc.dwWidth);
        info->videoCodec = kVideoCodecMpeg;
        info->frameHeight = static_cast<std::int32_t>(rec.surfaceDesc.dwHeight);

        const VideoTimeBase base = videoTimeBase(rec);
        info->rate = base.rate;
        info->scale = base.scale;
        info->duration = base.duration;
        // A negative rate or scale (a header value beyond 2^31) is as meaningless as 0. The
        // quotient is taken in 64 bits so that no pair of values can overflow it.
        if (base.rate <= 0 || base.scale <= 0) return resBadFile;
        if (std::int64_t{base.rate} / base.scale > kMostFramesPerSecond) return resBadFile;
    }

    if (rec.hasAudio == 0) return resNoError;
    info->hasAudio = 1;
    const WAVEFORMATEX format = rec.waveFormat;
    if (format.nChannels > 2) return resBadAudioFormat;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return resBadAudioFormat;
    // An open that succeeded with audio always attached the handler; a record without one has
    // nothing to report.
    if (rec.audioHandler == nullptr) return resBadAudioFormat;

    info->channelCount = static_cast<std::int32_t>(rec.audioHandler->outputChannelCount);
    info->sampleType = static_cast<std::int32_t>(rec.audioHandler->sampleType);
    info->sampleRate = static_cast<float>(format.nSamplesPerSec);
    info->audioLength = audioLengthFrames(format.nSamplesPerSec, rec.duration);
    return resNoError;
}

}  // namespace halvorn
