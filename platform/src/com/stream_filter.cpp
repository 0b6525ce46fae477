// The graph's IMediaStreamFilter: its pins, one per media stream, in the order added.
#include "com/stream_binding.h"

namespace platform_impl {
namespace {

// The stream list is fixed at construction, so a stream added to the graph later needs a new
// filter to show up. Indexes and pin order follow that list.
class StreamFilter final : public ComObject<IMediaStreamFilter> {
public:
    explicit StreamFilter(std::vector<StreamBinding*> streams) : streams_(std::move(streams))
    {
        // Walks the member and not the parameter, which has been moved from by now.
        for (StreamBinding* s : streams_) s->mediaStream()->AddRef();
    }
    ~StreamFilter() override
    {
        for (StreamBinding* s : streams_) s->mediaStream()->Release();
    }

    // Makes new pins on each call and keeps none, so two enumerations give different pin objects
    // for the same stream and pin pointers cannot be compared across them.
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Holds one reference to each pin made in this call, until the loop at the end gives it
        // back.
        std::vector<IPin*> pins;
        HRESULT hr = S_OK;
        try {
            pins.reserve(streams_.size());  // no pin made below can miss its place in the list
            for (StreamBinding* s : streams_) {
                IPin* pin = nullptr;
                // A failure ends the loop with its code in hr. The pins made so far stay in the
                // list and are released below.
                if (FAILED(hr = createPin(this, s, &pin))) break;
                pins.push_back(pin);
            }
        } catch (...) {
            hr = E_OUTOFMEMORY;
        }
        // The enumerator takes its own references, so the release that follows is right on both
        // paths: after success the pins live on in the enumerator, after a failure they go away
        // here.
        if (SUCCEEDED(hr)) hr = createEnumPins(pins, out);
        for (IPin* pin : pins) pin->Release();
        return hr;
    }
    // Searches in list order, so the first stream wins if two share a purpose. The caller owns the
    // reference it gets, and without a match the output stays null.
    HRESULT STDMETHODCALLTYPE GetMediaStream(REFMSPID purpose, IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        for (StreamBinding* s : streams_) {
            if (!IsEqualGUID(s->purpose(), purpose)) continue;
            *out = s->mediaStream();
            (*out)->AddRef();
            return S_OK;
        }
        return MS_E_NOSTREAM;
    }
    // Past the end the answer is S_FALSE, which SUCCEEDED() accepts, so a caller's loop must
    // compare with S_OK or test the pointer. With two streams, 0 and 1 give a stream, while 2 and
    // -1 give S_FALSE.
    HRESULT STDMETHODCALLTYPE EnumMediaStreams(LONG index, IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= streams_.size()) return S_FALSE;
        *out = streams_[static_cast<std::size_t>(index)]->mediaStream();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override
    {
        if (id == nullptr) return E_POINTER;
        *id = GUID_NULL;
        return E_NOTIMPL;
    }

    // Unused by the importer.
    HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Pause() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR, IPin**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddMediaStream(IAMMediaStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SupportSeeking(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReferenceTimeToStreamTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentStreamTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WaitUntil(REFERENCE_TIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Flush(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_NOTIMPL; }

private:
    std::vector<StreamBinding*> streams_;  // one reference each
};

}  // namespace

// Copying the list can throw, and an exception leaving a noexcept function would end the process.
// The empty handler leaves the output null, which the last line reports as E_OUTOFMEMORY.
HRESULT createStreamFilter(const std::vector<StreamBinding*>& streams, IMediaStreamFilter** out) noexcept
{
    *out = nullptr;
    try {
        *out = createObject<StreamFilter>(streams);
    } catch (...) {
    }
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform_impl
