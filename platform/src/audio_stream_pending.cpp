// Until the audio source lands, a graph refuses an audio stream.
#include "stream_binding.h"

namespace platform_impl {

HRESULT createAudioMediaStream(IMultiMediaStream*, StreamBinding** out) noexcept
{
    *out = nullptr;
    return E_NOTIMPL;
}

}  // namespace platform_impl
