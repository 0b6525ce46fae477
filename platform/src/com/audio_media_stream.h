// The primary audio stream of a graph (IAudioMediaStream) over an AudioSource: the file's own
// PCM or IEEE-float format, compressed audio as 16-bit PCM.
#pragma once

#include <memory>

#include "engine/audio/audio_source.h"
#include "com/stream_binding.h"

namespace platform_impl {

class AudioMediaStream final : public ComObject<IAudioMediaStream>, public StreamBinding {
public:
    explicit AudioMediaStream(IMultiMediaStream* graph) noexcept : graph_(graph) {}

    // StreamBinding
    const MSPID& purpose() const noexcept override { return MSPID_PrimaryAudio; }
    IMediaStream* mediaStream() noexcept override { return this; }
    HRESULT connect(const std::string& utf8Path) noexcept override;
    bool connected() const noexcept override { return source_ != nullptr; }
    STREAM_TIME duration() const noexcept override { return source_->duration(); }
    bool canSeek() const noexcept override { return source_->canSeek(); }
    HRESULT seek(STREAM_TIME time) noexcept override { return source_->seek(time); }
    HRESULT connectionMediaType(AM_MEDIA_TYPE* type) noexcept override;
    void setGraph(IMultiMediaStream* graph) noexcept override { graph_ = graph; }
    void setRunning(bool running) noexcept override { running_ = running; }

    // For the samples: fills up to capacity bytes of dst with whole sample frames.
    // MS_E_NOTRUNNING while the graph is stopped; MS_S_ENDOFSTREAM with *actual 0 at the end.
    HRESULT read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept;

    // IMediaStream
    HRESULT STDMETHODCALLTYPE GetMultiMediaStream(IMultiMediaStream** out) override;
    HRESULT STDMETHODCALLTYPE GetInformation(MSPID* purpose, STREAM_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE SetSameFormat(IMediaStream*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD, IStreamSample**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSharedSample(IStreamSample*, DWORD, IStreamSample**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendEndOfStream(DWORD) override { return E_NOTIMPL; }

    // IAudioMediaStream
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override;
    HRESULT STDMETHODCALLTYPE CreateSample(IAudioData* data, DWORD flags, IAudioStreamSample** out) override;

private:
    ~AudioMediaStream() override = default;

    IMultiMediaStream* graph_;  // not owned; cleared by the graph when it goes
    std::unique_ptr<AudioSource> source_;
    bool running_ = false;
};

// A sample that reads stream's audio into data's buffer.
HRESULT createAudioStreamSample(AudioMediaStream* stream, IAudioData* data, IAudioStreamSample** out) noexcept;

}  // namespace platform_impl
