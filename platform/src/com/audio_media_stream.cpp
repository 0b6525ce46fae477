/*
 * Puts the COM interface of an audio stream over one AudioSource: connect() opens it, and the
 * format calls, the samples and read() then all draw on that one object. Samples made here call
 * back into read(), so those of one stream share its read position, and each takes the audio after
 * the last read, whichever sample made it. The COM methods answer MS_E_NOSTREAM until connect()
 * has succeeded, but read() uses source_ unchecked, so the graph must connect the stream before it
 * runs.
 */
#include "com/audio_media_stream.h"

#include <cstring>

#include "base/com_guard.h"
#include "seams/faults.h"

namespace platform_impl {

HRESULT createAudioMediaStream(IMultiMediaStream* graph, StreamBinding** out) noexcept
{
    *out = createObject<AudioMediaStream>(graph);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT AudioMediaStream::connect(const std::string& utf8Path) noexcept
{
    std::unique_ptr<AudioSource> source;
    const HRESULT hr = AudioSource::open(utf8Path, source);
    if (FAILED(hr)) return hr;
    // Replaced only after a successful open, so a failed connect leaves the stream as it was.
    source_ = std::move(source);
    return S_OK;
}

HRESULT AudioMediaStream::connectionMediaType(AM_MEDIA_TYPE* type) noexcept
{
    if (!connected()) return VFW_E_NOT_CONNECTED;
    // The source describes its format in the 18 bytes of WAVEFORMATEX; the block says no more.
    WAVEFORMATEX format = source_->format();
    // Cleared on the copy only: no extra bytes follow the structure in this block, whatever size
    // the file's own header gives.
    format.cbSize = 0;
    type->majortype = MEDIATYPE_Audio;
    // The wave-format subtypes are the format tag in the base GUID of MEDIASUBTYPE_PCM.
    type->subtype = MEDIASUBTYPE_PCM;
    // A float file with tag 3 thus gets Data1 = 3, the rest of the GUID unchanged.
    type->subtype.Data1 = format.wFormatTag;
    type->bFixedSizeSamples = TRUE;
    type->bTemporalCompression = FALSE;
    type->lSampleSize = format.nBlockAlign;
    return setMediaTypeFormat(type, FORMAT_WaveFormatEx, &format, sizeof format);
}

HRESULT AudioMediaStream::read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept
{
    *actual = 0;
    // Tested before the source is touched, so a read on a stopped graph consumes no audio.
    if (!running()) return MS_E_NOTRUNNING;
    return source_->read(dst, capacity, actual);
}

HRESULT STDMETHODCALLTYPE AudioMediaStream::GetFormat(WAVEFORMATEX* format)
{
    if (format == nullptr) return E_POINTER;
    if (!connected()) return MS_E_NOSTREAM;
    std::memcpy(format, &source_->format(), sizeof *format);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioMediaStream::SetFormat(const WAVEFORMATEX* format)
{
    if (format == nullptr) return E_POINTER;
    if (!connected()) return MS_E_NOSTREAM;
    // The stand-in does not convert: only the format it delivers is accepted.
    const WAVEFORMATEX& own = source_->format();
    // nAvgBytesPerSec and cbSize are left out of the comparison, so a caller may fill them
    // differently. Acceptance changes nothing in the stream.
    const bool same = format->wFormatTag == own.wFormatTag && format->nChannels == own.nChannels &&
                      format->nSamplesPerSec == own.nSamplesPerSec && format->wBitsPerSample == own.wBitsPerSample &&
                      format->nBlockAlign == own.nBlockAlign;
    return same ? S_OK : MS_E_INCOMPATIBLE;
}

HRESULT STDMETHODCALLTYPE AudioMediaStream::CreateSample(IAudioData* data, DWORD, IAudioStreamSample** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (const HRESULT hr = injectedFault(Fault::createSample); hr != S_OK) return hr;
    if (data == nullptr) return E_POINTER;
    if (!connected()) return MS_E_NOSTREAM;
    return guarded([&] { return createAudioStreamSample(this, data, out); });
}

}  // namespace platform_impl
