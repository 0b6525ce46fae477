// IAudioStreamSample: a synchronous Update fills the audio data's buffer with whole sample frames
// and sets its actual length.
#include "com/audio_media_stream.h"
#include "base/com_guard.h"
#include "seams/faults.h"

namespace platform_impl {
namespace {

// Ties one stream to one audio data block and keeps a reference to both, so they outlive the
// caller's own references. The sample has no position of its own: two samples on one stream
// receive successive pieces of the audio.
class AudioStreamSample final : public ComObject<IAudioStreamSample> {
public:
    // stream_ holds the reference; audio_ is a plain pointer beside it, needed because read() is
    // not part of IAudioMediaStream.
    AudioStreamSample(AudioMediaStream* stream, IAudioData* data) noexcept
        : stream_(ComPtr<IAudioMediaStream>::share(stream)), audio_(stream), data_(ComPtr<IAudioData>::share(data))
    {
    }

    // IStreamSample
    HRESULT STDMETHODCALLTYPE Update(DWORD flags, HANDLE event, PAPCFUNC apc, DWORD_PTR) override
    {
        return guarded([&] { return update(flags, event, apc); });
    }
    HRESULT update(DWORD flags, HANDLE event, PAPCFUNC apc)
    {
        if (const HRESULT hr = injectedFault(Fault::update, Fault::audioUpdate); hr != S_OK) return hr;
        // Refused before the data block is touched, so its actual length keeps its former value.
        if ((flags & SSUPDATE_ASYNC) != 0 || event != nullptr || apc != nullptr) return E_NOTIMPL;
        DWORD capacity = 0;
        BYTE* buffer = nullptr;
        // Asked again on each update, because SetBuffer may have changed the memory since the last
        // one.
        if (const HRESULT hr = data_->GetInfo(&capacity, &buffer, nullptr); FAILED(hr)) return hr;
        data_->SetActual(0);
        if (buffer == nullptr || capacity == 0) return MS_E_SAMPLEALLOC;
        std::uint32_t actual = 0;
        const HRESULT hr = audio_->read(buffer, capacity, &actual);
        // Set whatever the result: read() zeroes actual before it can fail, so a stopped graph or
        // the end of the stream leaves the block marked empty. With 4-byte frames, a buffer of
        // 4410 bytes gets at most 4408.
        data_->SetActual(actual);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetMediaStream(IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = stream_.share();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSampleTimes(STREAM_TIME*, STREAM_TIME*, STREAM_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSampleTimes(const STREAM_TIME*, const STREAM_TIME*) override { return E_NOTIMPL; }
    // Update does its work before it returns, so there is never a pending update to wait for or
    // abort.
    HRESULT STDMETHODCALLTYPE CompletionStatus(DWORD, DWORD) override { return S_OK; }

    // IAudioStreamSample
    HRESULT STDMETHODCALLTYPE GetAudioData(IAudioData** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = data_.share();
        return S_OK;
    }

private:
    ComPtr<IAudioMediaStream> stream_;
    AudioMediaStream* audio_;  // the same object as stream_
    ComPtr<IAudioData> data_;
};

}  // namespace

HRESULT createAudioStreamSample(AudioMediaStream* stream, IAudioData* data, IAudioStreamSample** out) noexcept
{
    *out = createObject<AudioStreamSample>(stream, data);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform_impl
