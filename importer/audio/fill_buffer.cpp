// fillBuffer: moves the window to a position by one read through readCallback and one conversion.
#include <algorithm>

#include "importer/audio/audio_handler.h"
#include "importer/audio/sample_conversion.h"
#include "importer/host/results.h"

namespace halvorn {

std::int32_t AudioHandler::fillBuffer(std::int64_t position, LocalRec* record)
{
    bufferStart = position;  // before the read: a failed fill leaves an empty window here
    // The window ends up as prepareBuffer would leave it, the converted values from 0 on and 0.0
    // after them, but only the part that the conversion does not overwrite is zeroed, once it is
    // known: a full window is not written twice.
    if (floatBuffer.size() != valuesPerBuffer) {
        prepareBuffer();
    }
    const auto silenceFrom = [this](std::size_t first) {
        std::fill(floatBuffer.begin() + static_cast<std::ptrdiff_t>(std::min(first, floatBuffer.size())),
                  floatBuffer.end(), 0.0f);
    };
    if (readCallback == nullptr) {
        samplesPerBuffer = 0;
        silenceFrom(0);
        return resReadFailed;
    }
    // Always a full window, whatever the previous fill delivered.
    const std::uint32_t wanted = channelCount == 0 ? 0 : valuesPerBuffer / channelCount;
    const std::int32_t result = readCallback(record, this, position, wanted, rawBuffer.data(), &samplesPerBuffer);
    if (result != 0) {
        silenceFrom(0);
        return result;
    }
    // A callback reporting more than it was asked for would make copyOut read beyond the window.
    samplesPerBuffer = std::clamp<std::int32_t>(samplesPerBuffer, 0, static_cast<std::int32_t>(wanted));
    if (samplesPerBuffer == 0) {
        silenceFrom(0);
        return resNoAudioData;
    }
    std::size_t values = static_cast<std::size_t>(samplesPerBuffer) * channelCount;
    const ConvertSamplesFn convert = conversionFor(sampleType);
    if (convert == nullptr) {
        silenceFrom(0);
        return resNoError;  // not a sample type: the window holds silence
    }
    const std::uint32_t width = sampleWidth(sampleType);
    // A type wider than bytesPerSample would read past the bytes delivered; never past the buffer.
    values = std::min({values, rawBuffer.size() / width, floatBuffer.size()});
    convert(rawBuffer.data(), floatBuffer.data(), values);
    silenceFrom(values);
    return resNoError;
}

}  // namespace halvorn
