// CLSID_AMAudioData: a memory block described by a wave format. SetBuffer points it at the
// caller's memory (no copy); an audio sample's Update writes there and sets the actual length.
#include <cstring>
#include <vector>

#include "com/class_registry.h"
#include "com/com_object.h"

namespace platform_impl {
namespace {

class AudioData final : public ComObject<IAudioData> {
public:
    AudioData() noexcept
    {
        // The published default: 16-bit stereo PCM at 22 050 Hz.
        format_.wFormatTag = WAVE_FORMAT_PCM;
        format_.nChannels = 2;
        format_.nSamplesPerSec = 22050;
        format_.wBitsPerSample = 16;
        format_.nBlockAlign = 4;
        format_.nAvgBytesPerSec = 22050 * 4;
        format_.cbSize = 0;
    }

    // IMemoryData
    HRESULT STDMETHODCALLTYPE SetBuffer(DWORD size, BYTE* data, DWORD flags) override
    {
        if (flags != 0) return E_INVALIDARG;
        if (data == nullptr && size != 0) {
            // No memory given: the object provides its own.
            try {
                owned_.assign(size, 0);
            } catch (...) {
                return E_OUTOFMEMORY;
            }
            data = owned_.data();
        } else {
            owned_.clear();
        }
        data_ = data;
        size_ = size;
        actual_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD* length, BYTE** data, DWORD* actual) override
    {
        if (length != nullptr) *length = size_;
        if (data != nullptr) *data = data_;
        if (actual != nullptr) *actual = actual_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetActual(DWORD valid) override
    {
        if (valid > size_) return E_INVALIDARG;
        actual_ = valid;
        return S_OK;
    }

    // IAudioData
    HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* format) override
    {
        if (format == nullptr) return E_POINTER;
        std::memcpy(format, &format_, sizeof format_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* format) override
    {
        if (format == nullptr) return E_POINTER;
        if (format->nChannels == 0 || format->nBlockAlign == 0 || format->nSamplesPerSec == 0) return E_INVALIDARG;
        std::memcpy(&format_, format, sizeof format_);
        return S_OK;
    }

private:
    WAVEFORMATEX format_{};
    BYTE* data_ = nullptr;
    DWORD size_ = 0;
    DWORD actual_ = 0;
    std::vector<BYTE> owned_;
};

}  // namespace

HRESULT createAudioData(REFIID riid, void** ppv) noexcept
{
    return handOut(static_cast<IAudioData*>(createObject<AudioData>()), riid, ppv);
}

}  // namespace platform_impl
