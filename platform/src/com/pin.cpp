// An input pin of the stream filter, one per media stream; its connection media type is the
// format the stream delivers.
#include <cstring>

#include "base/com_guard.h"
#include "com/stream_binding.h"

namespace platform_impl {
namespace {

// StreamBinding has no reference count of its own, so the pin keeps its stream alive through
// mediaStream(), taking a reference in the constructor and giving it back in the destructor. The
// pin also holds the filter, but the filter stores no pins, so the two form no reference cycle.
class Pin final : public ComObject<IPin> {
public:
    Pin(IBaseFilter* filter, StreamBinding* stream) : filter_(ComPtr<IBaseFilter>::share(filter)), stream_(stream)
    {
        stream_->mediaStream()->AddRef();
    }
    ~Pin() override { stream_->mediaStream()->Release(); }

    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override
    {
        if (type == nullptr) return E_POINTER;
        // Cleared before the stream is asked, so a stream that fails without filling the type
        // leaves null pointers, not stray ones that the caller might free.
        std::memset(type, 0, sizeof *type);
        return guarded([&] { return stream_->connectionMediaType(type); });
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override
    {
        if (direction == nullptr) return E_POINTER;
        *direction = PINDIR_INPUT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override
    {
        if (info == nullptr) return E_POINTER;
        // The clearing also makes achName an empty string, since the pin has no name to report.
        std::memset(info, 0, sizeof *info);
        // By DirectShow convention the caller releases the filter it gets here.
        info->pFilter = filter_.share();
        info->dir = PINDIR_INPUT;
        return S_OK;
    }

    // Unused by the importer.
    HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override
    {
        // The output is cleared although the call fails, so a caller that looks only at the
        // pointer sees no connected pin.
        if (pin != nullptr) *pin = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return E_NOTIMPL; }

private:
    ComPtr<IBaseFilter> filter_;
    StreamBinding* stream_;  // one reference
};

}  // namespace

HRESULT createPin(IBaseFilter* filter, StreamBinding* stream, IPin** out) noexcept
{
    *out = createObject<Pin>(filter, stream);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Allocates before it touches the type, so E_OUTOFMEMORY leaves the type as it was. An earlier
// pbFormat is overwritten and not freed, so pass a type that holds no format block yet.
HRESULT setMediaTypeFormat(AM_MEDIA_TYPE* type, const GUID& formatType, const void* data, ULONG size) noexcept
{
    // The COM task allocator is required because whoever receives the media type frees pbFormat
    // with CoTaskMemFree.
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (block == nullptr) return E_OUTOFMEMORY;
    std::memcpy(block, data, size);
    type->formattype = formatType;
    type->cbFormat = size;
    type->pbFormat = block;
    return S_OK;
}

}  // namespace platform_impl
