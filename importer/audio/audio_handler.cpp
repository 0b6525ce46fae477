// The AudioHandler's window: construction, geometry, and handing runs out of it.
#include "importer/audio/audio_handler.h"

#include <algorithm>

#include "importer/audio/deinterleave.h"

namespace halvorn {

namespace {
// Below every real position (totalSamples never exceeds a signed 32-bit count), so a window parked
// here is missed by every copyOut and the caller fills.
constexpr std::int64_t kParkedWindowStart = 2147483647;
}  // namespace

AudioHandler::AudioHandler(std::uint32_t maxChannelsToDeliver) : maxChannels(maxChannelsToDeliver) {}

AudioHandler::~AudioHandler() { releaseBuffers(); }

void AudioHandler::setChannels(std::uint32_t sourceChannels, std::uint32_t outputChannels)
{
    channelCount = sourceChannels;
    // Output channel c is source channel c, so never more outputs than sources either.
    outputChannelCount = std::min({outputChannels, maxChannels, sourceChannels});
}

void AudioHandler::setBufferSize(std::int32_t bytes)
{
    rawBuffer.resize(static_cast<std::size_t>(std::max(bytes, std::int32_t{0})), 0);
    bufferStart = kParkedWindowStart;
    nextPosition = -1;
    const std::uint32_t frameBytes = channelCount * bytesPerSample;
    // A format without channels or bytes gets an empty window rather than a division by zero.
    const std::uint32_t frames = frameBytes == 0 ? 0 : static_cast<std::uint32_t>(rawBuffer.size()) / frameBytes;
    samplesPerBuffer = static_cast<std::int32_t>(frames);
    valuesPerBuffer = frames * channelCount;
}

void AudioHandler::rewind()
{
    nextPosition = 0;
    bufferStart = kParkedWindowStart;
    samplesPerBuffer = 0;
}

void AudioHandler::clearBuffer() { floatBuffer.clear(); }

void AudioHandler::prepareBuffer()
{
    clearBuffer();
    floatBuffer.resize(valuesPerBuffer, 0.0f);
}

void AudioHandler::copyOut(float* const* outputs, std::int64_t& position, std::uint32_t& remaining,
                           std::uint32_t& offset) const
{
    // The frames the window really holds: a configured but never filled handler has none.
    const std::int64_t heldFrames =
        channelCount == 0 ? 0
                          : std::min<std::int64_t>(samplesPerBuffer, static_cast<std::int64_t>(floatBuffer.size() / channelCount));
    const std::int64_t windowEnd = bufferStart + heldFrames;
    if (position < bufferStart || position >= windowEnd) {
        return;
    }
    std::uint32_t count = remaining;
    if (position + count >= windowEnd) {
        count = static_cast<std::uint32_t>(windowEnd - position);
    }
    const std::size_t stride = channelCount;
    const float* first = floatBuffer.data() + static_cast<std::size_t>(position - bufferStart) * stride;
    deinterleaveFor(stride, outputChannelCount)(first, stride, outputs, outputChannelCount, offset, count);
    remaining -= count;
    position += count;
    offset += count;
}

void AudioHandler::releaseBuffers()
{
    clearBuffer();
    std::vector<float>().swap(floatBuffer);
    std::vector<std::uint8_t>().swap(rawBuffer);
}

}  // namespace halvorn
