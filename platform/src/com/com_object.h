// The shared base of every COM object of the stand-in.
//
// ComObject<I1, I2, ...> implements IUnknown once for all the interfaces it derives from:
// QueryInterface answers the IID of every interface in each chain (I1 -> its bases -> IUnknown),
// AddRef/Release are atomic and the object deletes itself when the count reaches 0. Each object
// starts with one reference, which its creator hands out. Every object is counted in the live-
// object count from construction to destruction.
#pragma once

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "com/live_objects.h"
#include "platform/amstream.h"

namespace platform_impl {

// The IID of an interface and the interface it derives from (void for IUnknown).
template <class I>
struct InterfaceTraits;

#define PLATFORM_INTERFACE(I, BASE)                          \
    template <>                                              \
    struct InterfaceTraits<I> {                              \
        using Base = BASE;                                   \
        static const IID& iid() noexcept { return IID_##I; } \
    }

PLATFORM_INTERFACE(IUnknown, void);
PLATFORM_INTERFACE(IDirectDraw, IUnknown);
PLATFORM_INTERFACE(IDirectDrawSurface, IUnknown);
PLATFORM_INTERFACE(IPin, IUnknown);
PLATFORM_INTERFACE(IEnumPins, IUnknown);
PLATFORM_INTERFACE(IPersist, IUnknown);
PLATFORM_INTERFACE(IMediaFilter, IPersist);
PLATFORM_INTERFACE(IBaseFilter, IMediaFilter);
PLATFORM_INTERFACE(IMediaStreamFilter, IBaseFilter);
PLATFORM_INTERFACE(IMultiMediaStream, IUnknown);
PLATFORM_INTERFACE(IAMMultiMediaStream, IMultiMediaStream);
PLATFORM_INTERFACE(IMediaStream, IUnknown);
PLATFORM_INTERFACE(IDirectDrawMediaStream, IMediaStream);
PLATFORM_INTERFACE(IAudioMediaStream, IMediaStream);
PLATFORM_INTERFACE(IStreamSample, IUnknown);
PLATFORM_INTERFACE(IDirectDrawStreamSample, IStreamSample);
PLATFORM_INTERFACE(IAudioStreamSample, IStreamSample);
PLATFORM_INTERFACE(IMemoryData, IUnknown);
PLATFORM_INTERFACE(IAudioData, IMemoryData);

#undef PLATFORM_INTERFACE

template <class First, class... Rest>
class ComObject : public First, public Rest... {
public:
    ComObject() noexcept { liveObjectCreated(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (ppvObject == nullptr) return E_POINTER;
        *ppvObject = nullptr;
        void* found = find<First>(riid);
        ((found = found != nullptr ? found : find<Rest>(riid)), ...);
        if (found == nullptr) return E_NOINTERFACE;
        AddRef();
        *ppvObject = found;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() { liveObjectDestroyed(); }

private:
    // Walks I's chain; IUnknown is answered through First so every caller sees one identity.
    template <class I>
    void* find(REFIID riid) noexcept
    {
        if (IsEqualGUID(riid, IID_IUnknown)) return static_cast<IUnknown*>(static_cast<First*>(this));
        if (IsEqualGUID(riid, InterfaceTraits<I>::iid())) return static_cast<I*>(this);
        using Base = typename InterfaceTraits<I>::Base;
        if constexpr (!std::is_same_v<Base, IUnknown> && !std::is_void_v<Base>)
            return find<Base>(riid);
        else
            return nullptr;
    }

    std::atomic<ULONG> refs_{1};
};

// A new object with one reference, or nullptr when memory runs out.
template <class T, class... Args>
T* createObject(Args&&... args) noexcept
{
    try {
        return new T(std::forward<Args>(args)...);
    } catch (...) {
        return nullptr;
    }
}

// Hands one reference of object to *out as interface riid and drops the creator's reference.
inline HRESULT handOut(IUnknown* object, REFIID riid, void** out) noexcept
{
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

// An owning reference to a COM object (AddRef on copy, Release on destruction).
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes over one reference.
    static ComPtr adopt(T* p) noexcept
    {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static ComPtr share(T* p) noexcept
    {
        if (p != nullptr) p->AddRef();
        return adopt(p);
    }
    ComPtr(const ComPtr& o) noexcept : p_(o.p_)
    {
        if (p_ != nullptr) p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~ComPtr()
    {
        if (p_ != nullptr) p_->Release();
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // A new reference for a caller's out-parameter.
    T* share() const noexcept
    {
        if (p_ != nullptr) p_->AddRef();
        return p_;
    }

private:
    T* p_ = nullptr;
};

}  // namespace platform_impl
