// What the two media streams of a graph (the video and the audio one) share: their place in the
// graph (the back pointer and whether it runs) and the IMediaStream methods, which answer alike.
#pragma once

#include "com/stream_binding.h"

namespace platform_impl {

template <class Interface>
class MediaStream : public ComObject<Interface>, public StreamBinding {
public:
    explicit MediaStream(IMultiMediaStream* graph) noexcept : graph_(graph) {}

    // StreamBinding
    IMediaStream* mediaStream() noexcept override { return this; }
    void setGraph(IMultiMediaStream* graph) noexcept override { graph_ = graph; }
    void setRunning(bool running) noexcept override { running_ = running; }

    bool running() const noexcept { return running_; }

    // IMediaStream
    HRESULT STDMETHODCALLTYPE GetMultiMediaStream(IMultiMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = graph_;
        if (graph_ == nullptr) return E_UNEXPECTED;
        graph_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetInformation(MSPID* purpose, STREAM_TYPE* type) override
    {
        if (purpose != nullptr) *purpose = this->purpose();
        if (type != nullptr) *type = STREAMTYPE_READ;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSameFormat(IMediaStream*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD, IStreamSample**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateSharedSample(IStreamSample*, DWORD, IStreamSample**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendEndOfStream(DWORD) override { return E_NOTIMPL; }

protected:
    ~MediaStream() override = default;

private:
    IMultiMediaStream* graph_;  // not owned; cleared by the graph when it goes
    bool running_ = false;
};

}  // namespace platform_impl
