// importAudio (cmdImportAudio): a run of audio into the host's channel buffers, read in order
// through the handler's window, clamped to the audio's length and padded with silence after it.
#include "importer/audio/audio.h"
#include "importer/host/results.h"
#include "importer/instance/local_rec.h"

namespace halvorn {

namespace {

// false when the stream could not be rewound: the handler is left as it was, so that its position
// still tells where the stream stands (a rewind that went unnoticed would deliver audio from
// there as if it were the start).
bool rewind(LocalRec* record, AudioHandler* handler)
{
    if (record->audioMultiStream != nullptr && FAILED(record->audioMultiStream->Seek(0))) {
        return false;
    }
    handler->rewind();
    return true;
}

}  // namespace

std::int32_t importAudio(InstanceHandle handle, AudioRequest* request)
{
    LocalRec* record = *handle;
    AudioHandler* handler = record->audioHandler;
    if (handler == nullptr) {
        return resNoAudioData;
    }
    const std::int64_t requestedPosition = request->position;
    const std::uint32_t requestedCount = request->frameCount;
    float* const* channels = request->channelBuffers;

    std::int64_t start = requestedPosition;
    if ((handler->flags & kSequentialReading) != 0) {
        if (requestedPosition == 0 && !rewind(record, handler)) {
            return resReadFailed;
        }
        start = handler->nextPosition;  // any other position continues where the stream stands
    }

    const std::int64_t total = handler->totalSamples;
    std::uint32_t count = requestedCount;
    bool clamped = false;
    if (start + static_cast<std::int64_t>(count) >= total) {
        count = static_cast<std::uint32_t>(total - start);
        clamped = true;
    }
    if (start > total) {
        return resPastEnd;
    }

    std::int64_t position = start;
    std::uint32_t remaining = count;
    std::uint32_t offset = 0;
    while (remaining != 0) {
        handler->copyOut(channels, position, remaining, offset);
        if (remaining == 0) {
            break;
        }
        const std::int32_t result = handler->fillBuffer(position, record);
        if (result != resNoError) {
            return result;
        }
    }

    if (clamped) {
        for (std::uint32_t c = 0; c < handler->outputChannelCount; ++c) {
            for (std::uint32_t k = offset; k < requestedCount; ++k) {
                channels[c][k] = 0.0f;
            }
        }
    }
    handler->nextPosition = position;
    return resNoError;
}

}  // namespace halvorn
