// readStreamAudio: the handler's readCallback. Reads whole sample frames from the file's audio
// stream, in order, straight into the handler's rawBuffer; never seeks.
#include <algorithm>
#include <cstring>

#include "importer/audio/audio.h"
#include "importer/host/results.h"
#include "importer/instance/local_rec.h"

namespace halvorn {

std::int32_t readStreamAudio(LocalRec* record, AudioHandler* handler, std::int64_t position, std::uint32_t wanted,
                             std::uint8_t* destination, std::int32_t* delivered)
{
    const std::uint32_t frameBytes = handler->bytesPerSample * handler->channelCount;
    *delivered = 0;
    if (frameBytes == 0) {
        return resReadFailed;
    }
    // The position only stops the read at the end of the audio; a read at or past it asks for nothing.
    const std::int64_t left = std::max<std::int64_t>(handler->totalSamples - position, 0);
    const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(wanted, left));
    const std::uint32_t size = frameBytes * count;

    if (FAILED(record->audioData->SetBuffer(size, destination, 0))) {
        return resReadFailed;
    }
    if (record->audioSample == nullptr) {
        const HRESULT created = record->audioStream->CreateSample(record->audioData, 0, &record->audioSample);
        if (FAILED(created) || record->audioSample == nullptr) {
            return resReadFailed;
        }
    }
    const HRESULT updated = record->audioSample->Update(0, nullptr, nullptr, 0);
    if (FAILED(updated)) {
        return resReadFailed;
    }
    DWORD actual = 0;
    record->audioData->GetInfo(nullptr, nullptr, &actual);  // status not examined: 0 bytes is handled below

    if (actual != 0) {
        // A partial frame at the end is dropped; never more than was asked for.
        *delivered = static_cast<std::int32_t>(std::min<std::uint32_t>(actual, size) / frameBytes);
        return resNoError;
    }
    // The stream ran dry exactly at the end, or ended before it (audio shorter than the video whose
    // duration gives the length): the rest is the type's silence (128 for unsigned 8-bit). Every
    // later read meets the end again and gets silence too, until a rewind.
    if (position + count == handler->totalSamples || updated == MS_S_ENDOFSTREAM) {
        std::memset(destination, handler->sampleType == sampleU8 ? 0x80 : 0x00, size);
        *delivered = static_cast<std::int32_t>(count);
        return resNoError;
    }
    return resReadFailed;
}

}  // namespace halvorn
