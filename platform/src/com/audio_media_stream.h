// The primary audio stream of a graph (IAudioMediaStream) over an AudioSource: the file's own
// PCM or IEEE-float format, compressed audio as 16-bit PCM.
#pragma once

#include <memory>

#include "com/media_stream.h"
#include "engine/audio/audio_source.h"

namespace platform_impl {

class AudioMediaStream final : public MediaStream<IAudioMediaStream> {
public:
    explicit AudioMediaStream(IMultiMediaStream* graph) noexcept : MediaStream(graph) {}

    // StreamBinding
    const MSPID& purpose() const noexcept override { return MSPID_PrimaryAudio; }
    HRESULT connect(const std::string& utf8Path) noexcept override;
    bool connected() const noexcept override { return source_ != nullptr; }
    STREAM_TIME duration() const noexcept override { return source_->duration(); }
    bool canSeek() const noexcept override { return source_->canSeek(); }
    HRESULT seek(STREAM_TIME time) noexcept override { return source_->seek(time); }
    HRESULT connectionMediaType(AM_MEDIA_TYPE* type) noexcept override;

    // For the samples: fills up to capacity bytes of dst with whole sample frames.
    // MS_E_NOTRUNNING while the graph is stopped; MS_S_ENDOFSTREAM with *actual 0 at the end.
    HRESULT read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept;

    // IAudioMediaStream
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** out) override;

private:
    ~AudioMediaStream() override = default;

    std::unique_ptr<AudioSource> source_;
};

// A sample that reads stream's audio into data's buffer.
HRESULT createAudioStreamSample(AudioMediaStream* stream, IAudioData* data, IAudioStreamSample** out) noexcept;

}  // namespace platform_impl
