// GoogleMock stand-ins for every platform interface the importer touches, for tests that hand
// them to the importer through platform_test::ScopedClassFactory / ScopedDirectDrawFactory.
//
// Ownership: the test owns each mock (a local or a fixture member, usually wrapped in NiceMock);
// the importer only holds COM references. A mock is never deleted by its last Release: it counts
// references instead, so a test can check exactly which objects were released and in which
// number. A Release below zero is reported as a test failure (an over-release).
//
// Defaults (ON_CALL, not expectations, so tests that do not care stay quiet):
// - QueryInterface answers IID_IUnknown and every interface of the mock's chain with the object
//   itself and one reference more; any other IID gives E_NOINTERFACE and a null pointer.
// - AddRef and Release count; every other method returns 0 (S_OK) and writes nothing.
//
// liveMockCount() is the number of mocks that hold at least one reference; after a teardown it
// should be 0. Counting is atomic, so mocks may be used from the worker thread.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/amstream.h"
#include "platform/test_seams.h"

namespace platform_mocks {

inline std::atomic<long> gLiveMocks{0};

// Mocks that hold at least one reference.
inline long liveMockCount() { return gLiveMocks.load(); }

// The reference count of one mock, apart from its interface, so that tests can hold mocks of
// different interfaces in one list.
class MockRefs {
public:
    MockRefs() = default;
    MockRefs(const MockRefs&) = delete;
    MockRefs& operator=(const MockRefs&) = delete;
    ~MockRefs()
    {
        // A mock destroyed while still referenced no longer counts as live for later tests.
        if (refs_.load() > 0) gLiveMocks.fetch_sub(1);
    }

    // The references the importer holds now.
    long refs() const { return refs_.load(); }
    // Adds one reference without going through the mocked AddRef (a factory handing it out).
    ULONG grant()
    {
        const long now = refs_.fetch_add(1) + 1;
        if (now == 1) gLiveMocks.fetch_add(1);
        return static_cast<ULONG>(now);
    }
    // Takes one reference away without going through the mocked Release.
    ULONG drop()
    {
        const long now = refs_.fetch_sub(1) - 1;
        if (now < 0) {
            refs_.fetch_add(1);
            ADD_FAILURE() << "Release on a mock that holds no reference";
            return 0;
        }
        if (now == 0) gLiveMocks.fetch_sub(1);
        return static_cast<ULONG>(now);
    }

private:
    std::atomic<long> refs_{0};
};

// IUnknown with counted references, for the interface chain ending in Interface. Interface is
// the first base, so the object's address is the address of every interface of its chain.
template <class Interface>
class ComMock : public Interface, public MockRefs {
public:
    // iids: the interfaces of the chain besides IUnknown, most derived first.
    explicit ComMock(std::initializer_list<const IID*> iids) : iids_(iids)
    {
        ON_CALL(*this, QueryInterface).WillByDefault([this](REFIID riid, void** object) {
            return answerQueryInterface(riid, object);
        });
        ON_CALL(*this, AddRef).WillByDefault([this] { return grant(); });
        ON_CALL(*this, Release).WillByDefault([this] { return drop(); });
    }

    MOCK_METHOD(HRESULT, QueryInterface, (REFIID riid, void** ppvObject), (override));
    MOCK_METHOD(ULONG, AddRef, (), (override));
    MOCK_METHOD(ULONG, Release, (), (override));

    bool answers(REFIID riid) const
    {
        if (IsEqualGUID(riid, IID_IUnknown)) return true;
        for (const IID* iid : iids_)
            if (IsEqualGUID(riid, *iid)) return true;
        return false;
    }
    HRESULT answerQueryInterface(REFIID riid, void** object)
    {
        if (object == nullptr) return E_POINTER;
        if (!answers(riid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        grant();
        return S_OK;
    }

private:
    std::vector<const IID*> iids_;
};

// ---- mmstream.h ---------------------------------------------------------------------------

template <class Interface>
class MediaStreamMethods : public ComMock<Interface> {
public:
    using ComMock<Interface>::ComMock;
    MOCK_METHOD(HRESULT, GetMultiMediaStream, (IMultiMediaStream * *ppMultiMediaStream), (override));
    MOCK_METHOD(HRESULT, GetInformation, (MSPID * pPurposeId, STREAM_TYPE* pType), (override));
    MOCK_METHOD(HRESULT, SetSameFormat, (IMediaStream * pStreamThatHasDesiredFormat, DWORD dwFlags), (override));
    MOCK_METHOD(HRESULT, AllocateSample, (DWORD dwFlags, IStreamSample** ppSample), (override));
    MOCK_METHOD(HRESULT, CreateSharedSample,
                (IStreamSample * pExistingSample, DWORD dwFlags, IStreamSample** ppNewSample), (override));
    MOCK_METHOD(HRESULT, SendEndOfStream, (DWORD dwFlags), (override));
};

template <class Interface>
class StreamSampleMethods : public ComMock<Interface> {
public:
    using ComMock<Interface>::ComMock;
    MOCK_METHOD(HRESULT, GetMediaStream, (IMediaStream * *ppMediaStream), (override));
    MOCK_METHOD(HRESULT, GetSampleTimes, (STREAM_TIME * pStartTime, STREAM_TIME* pEndTime, STREAM_TIME* pCurrentTime),
                (override));
    MOCK_METHOD(HRESULT, SetSampleTimes, (const STREAM_TIME* pStartTime, const STREAM_TIME* pEndTime), (override));
    MOCK_METHOD(HRESULT, Update, (DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR dwAPCData), (override));
    MOCK_METHOD(HRESULT, CompletionStatus, (DWORD dwFlags, DWORD dwMilliseconds), (override));
};

class MockMediaStream : public MediaStreamMethods<IMediaStream> {
public:
    MockMediaStream() : MediaStreamMethods({&IID_IMediaStream}) {}
};

// ---- amstream.h: the stream graph -----------------------------------------------------------

class MockAMMultiMediaStream : public ComMock<IAMMultiMediaStream> {
public:
    MockAMMultiMediaStream() : ComMock({&IID_IAMMultiMediaStream, &IID_IMultiMediaStream}) {}
    // IMultiMediaStream
    MOCK_METHOD(HRESULT, GetInformation, (DWORD * pdwFlags, STREAM_TYPE* pStreamType), (override));
    MOCK_METHOD(HRESULT, GetMediaStream, (REFMSPID idPurpose, IMediaStream** ppMediaStream), (override));
    MOCK_METHOD(HRESULT, EnumMediaStreams, (LONG Index, IMediaStream** ppMediaStream), (override));
    MOCK_METHOD(HRESULT, GetState, (STREAM_STATE * pCurrentState), (override));
    MOCK_METHOD(HRESULT, SetState, (STREAM_STATE NewState), (override));
    MOCK_METHOD(HRESULT, GetTime, (STREAM_TIME * pCurrentTime), (override));
    MOCK_METHOD(HRESULT, GetDuration, (STREAM_TIME * pDuration), (override));
    MOCK_METHOD(HRESULT, Seek, (STREAM_TIME SeekTime), (override));
    MOCK_METHOD(HRESULT, GetEndOfStreamEventHandle, (HANDLE * phEOS), (override));
    // IAMMultiMediaStream
    MOCK_METHOD(HRESULT, Initialize, (STREAM_TYPE StreamType, DWORD dwFlags, IGraphBuilder* pFilterGraph),
                (override));
    MOCK_METHOD(HRESULT, GetFilterGraph, (IGraphBuilder * *ppGraphBuilder), (override));
    MOCK_METHOD(HRESULT, GetFilter, (IMediaStreamFilter * *ppFilter), (override));
    MOCK_METHOD(HRESULT, AddMediaStream,
                (IUnknown * pStreamObject, const MSPID* PurposeId, DWORD dwFlags, IMediaStream** ppNewStream),
                (override));
    MOCK_METHOD(HRESULT, OpenFile, (LPCWSTR pszFileName, DWORD dwFlags), (override));
    MOCK_METHOD(HRESULT, OpenMoniker, (IBindCtx * pCtx, IMoniker* pMoniker, DWORD dwFlags), (override));
    MOCK_METHOD(HRESULT, Render, (DWORD dwFlags), (override));
};

// ---- ddstream.h -----------------------------------------------------------------------------

class MockDirectDrawMediaStream : public MediaStreamMethods<IDirectDrawMediaStream> {
public:
    MockDirectDrawMediaStream() : MediaStreamMethods({&IID_IDirectDrawMediaStream, &IID_IMediaStream}) {}
    MOCK_METHOD(HRESULT, GetFormat,
                (DDSURFACEDESC * pDDSDCurrent, IDirectDrawPalette** ppDirectDrawPalette, DDSURFACEDESC* pDDSDDesired,
                 DWORD* pdwFlags),
                (override));
    MOCK_METHOD(HRESULT, SetFormat, (const DDSURFACEDESC* pDDSurfaceDesc, IDirectDrawPalette* pDirectDrawPalette),
                (override));
    MOCK_METHOD(HRESULT, GetDirectDraw, (IDirectDraw * *ppDirectDraw), (override));
    MOCK_METHOD(HRESULT, SetDirectDraw, (IDirectDraw * pDirectDraw), (override));
    MOCK_METHOD(HRESULT, CreateSample,
                (IDirectDrawSurface * pSurface, const RECT* pRect, DWORD dwFlags, IDirectDrawStreamSample** ppSample),
                (override));
    MOCK_METHOD(HRESULT, GetTimePerFrame, (STREAM_TIME * pFrameTime), (override));
};

class MockDirectDrawStreamSample : public StreamSampleMethods<IDirectDrawStreamSample> {
public:
    MockDirectDrawStreamSample() : StreamSampleMethods({&IID_IDirectDrawStreamSample, &IID_IStreamSample}) {}
    MOCK_METHOD(HRESULT, GetSurface, (IDirectDrawSurface * *ppDirectDrawSurface, RECT* pRect), (override));
    MOCK_METHOD(HRESULT, SetRect, (const RECT* pRect), (override));
};

// ---- austream.h -----------------------------------------------------------------------------

class MockAudioMediaStream : public MediaStreamMethods<IAudioMediaStream> {
public:
    MockAudioMediaStream() : MediaStreamMethods({&IID_IAudioMediaStream, &IID_IMediaStream}) {}
    MOCK_METHOD(HRESULT, GetFormat, (WAVEFORMATEX * pWaveFormatCurrent), (override));
    MOCK_METHOD(HRESULT, SetFormat, (const WAVEFORMATEX* lpWaveFormat), (override));
    MOCK_METHOD(HRESULT, CreateSample, (IAudioData * pAudioData, DWORD dwFlags, IAudioStreamSample** ppSample),
                (override));
};

class MockAudioStreamSample : public StreamSampleMethods<IAudioStreamSample> {
public:
    MockAudioStreamSample() : StreamSampleMethods({&IID_IAudioStreamSample, &IID_IStreamSample}) {}
    MOCK_METHOD(HRESULT, GetAudioData, (IAudioData * *ppAudio), (override));
};

class MockAudioData : public ComMock<IAudioData> {
public:
    MockAudioData() : ComMock({&IID_IAudioData, &IID_IMemoryData}) {}
    // IMemoryData
    MOCK_METHOD(HRESULT, SetBuffer, (DWORD cbSize, BYTE* pbData, DWORD dwFlags), (override));
    MOCK_METHOD(HRESULT, GetInfo, (DWORD * pdwLength, BYTE** ppbData, DWORD* pcbActualData), (override));
    MOCK_METHOD(HRESULT, SetActual, (DWORD cbDataValid), (override));
    // IAudioData
    MOCK_METHOD(HRESULT, GetFormat, (WAVEFORMATEX * pWaveFormatCurrent), (override));
    MOCK_METHOD(HRESULT, SetFormat, (const WAVEFORMATEX* lpWaveFormat), (override));
};

// ---- the stream filter and its pins ---------------------------------------------------------

class MockMediaStreamFilter : public ComMock<IMediaStreamFilter> {
public:
    MockMediaStreamFilter()
        : ComMock({&IID_IMediaStreamFilter, &IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist})
    {
    }
    // IPersist
    MOCK_METHOD(HRESULT, GetClassID, (CLSID * pClassID), (override));
    // IMediaFilter
    MOCK_METHOD(HRESULT, Stop, (), (override));
    MOCK_METHOD(HRESULT, Pause, (), (override));
    MOCK_METHOD(HRESULT, Run, (REFERENCE_TIME tStart), (override));
    MOCK_METHOD(HRESULT, GetState, (DWORD dwMilliSecsTimeout, FILTER_STATE* State), (override));
    MOCK_METHOD(HRESULT, SetSyncSource, (IReferenceClock * pClock), (override));
    MOCK_METHOD(HRESULT, GetSyncSource, (IReferenceClock * *pClock), (override));
    // IBaseFilter
    MOCK_METHOD(HRESULT, EnumPins, (IEnumPins * *ppEnum), (override));
    MOCK_METHOD(HRESULT, FindPin, (LPCWSTR Id, IPin** ppPin), (override));
    MOCK_METHOD(HRESULT, QueryFilterInfo, (FILTER_INFO * pInfo), (override));
    MOCK_METHOD(HRESULT, JoinFilterGraph, (IFilterGraph * pGraph, LPCWSTR pName), (override));
    MOCK_METHOD(HRESULT, QueryVendorInfo, (LPWSTR * pVendorInfo), (override));
    // IMediaStreamFilter
    MOCK_METHOD(HRESULT, AddMediaStream, (IAMMediaStream * pAMMediaStream), (override));
    MOCK_METHOD(HRESULT, GetMediaStream, (REFMSPID idPurpose, IMediaStream** ppMediaStream), (override));
    MOCK_METHOD(HRESULT, EnumMediaStreams, (LONG Index, IMediaStream** ppMediaStream), (override));
    MOCK_METHOD(HRESULT, SupportSeeking, (BOOL bRenderer), (override));
    MOCK_METHOD(HRESULT, ReferenceTimeToStreamTime, (REFERENCE_TIME * pTime), (override));
    MOCK_METHOD(HRESULT, GetCurrentStreamTime, (REFERENCE_TIME * pCurrentStreamTime), (override));
    MOCK_METHOD(HRESULT, WaitUntil, (REFERENCE_TIME WaitStreamTime), (override));
    MOCK_METHOD(HRESULT, Flush, (BOOL bCancelEOS), (override));
    MOCK_METHOD(HRESULT, EndOfStream, (), (override));
};

class MockEnumPins : public ComMock<IEnumPins> {
public:
    MockEnumPins() : ComMock({&IID_IEnumPins}) {}
    MOCK_METHOD(HRESULT, Next, (ULONG cPins, IPin** ppPins, ULONG* pcFetched), (override));
    MOCK_METHOD(HRESULT, Skip, (ULONG cPins), (override));
    MOCK_METHOD(HRESULT, Reset, (), (override));
    MOCK_METHOD(HRESULT, Clone, (IEnumPins * *ppEnum), (override));
};

class MockPin : public ComMock<IPin> {
public:
    MockPin() : ComMock({&IID_IPin}) {}
    MOCK_METHOD(HRESULT, Connect, (IPin * pReceivePin, const AM_MEDIA_TYPE* pmt), (override));
    MOCK_METHOD(HRESULT, ReceiveConnection, (IPin * pConnector, const AM_MEDIA_TYPE* pmt), (override));
    MOCK_METHOD(HRESULT, Disconnect, (), (override));
    MOCK_METHOD(HRESULT, ConnectedTo, (IPin * *pPin), (override));
    MOCK_METHOD(HRESULT, ConnectionMediaType, (AM_MEDIA_TYPE * pmt), (override));
    MOCK_METHOD(HRESULT, QueryPinInfo, (PIN_INFO * pInfo), (override));
    MOCK_METHOD(HRESULT, QueryDirection, (PIN_DIRECTION * pPinDir), (override));
    MOCK_METHOD(HRESULT, QueryId, (LPWSTR * Id), (override));
    MOCK_METHOD(HRESULT, QueryAccept, (const AM_MEDIA_TYPE* pmt), (override));
    MOCK_METHOD(HRESULT, EnumMediaTypes, (IEnumMediaTypes * *ppEnum), (override));
    MOCK_METHOD(HRESULT, QueryInternalConnections, (IPin * *apPin, ULONG* nPin), (override));
    MOCK_METHOD(HRESULT, EndOfStream, (), (override));
    MOCK_METHOD(HRESULT, BeginFlush, (), (override));
    MOCK_METHOD(HRESULT, EndFlush, (), (override));
    MOCK_METHOD(HRESULT, NewSegment, (REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate), (override));
};

// ---- ddraw.h --------------------------------------------------------------------------------

class MockDirectDraw : public ComMock<IDirectDraw> {
public:
    MockDirectDraw() : ComMock({&IID_IDirectDraw}) {}
    MOCK_METHOD(HRESULT, Compact, (), (override));
    MOCK_METHOD(HRESULT, CreateClipper, (DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*), (override));
    MOCK_METHOD(HRESULT, CreatePalette, (DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*), (override));
    MOCK_METHOD(HRESULT, CreateSurface, (LPDDSURFACEDESC, LPDIRECTDRAWSURFACE*, IUnknown*), (override));
    MOCK_METHOD(HRESULT, DuplicateSurface, (LPDIRECTDRAWSURFACE, LPDIRECTDRAWSURFACE*), (override));
    MOCK_METHOD(HRESULT, EnumDisplayModes, (DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMMODESCALLBACK), (override));
    MOCK_METHOD(HRESULT, EnumSurfaces, (DWORD, LPDDSURFACEDESC, LPVOID, LPDDENUMSURFACESCALLBACK), (override));
    MOCK_METHOD(HRESULT, FlipToGDISurface, (), (override));
    MOCK_METHOD(HRESULT, GetCaps, (LPDDCAPS, LPDDCAPS), (override));
    MOCK_METHOD(HRESULT, GetDisplayMode, (LPDDSURFACEDESC), (override));
    MOCK_METHOD(HRESULT, GetFourCCCodes, (LPDWORD, LPDWORD), (override));
    MOCK_METHOD(HRESULT, GetGDISurface, (LPDIRECTDRAWSURFACE*), (override));
    MOCK_METHOD(HRESULT, GetMonitorFrequency, (LPDWORD), (override));
    MOCK_METHOD(HRESULT, GetScanLine, (LPDWORD), (override));
    MOCK_METHOD(HRESULT, GetVerticalBlankStatus, (LPBOOL), (override));
    MOCK_METHOD(HRESULT, Initialize, (GUID*), (override));
    MOCK_METHOD(HRESULT, RestoreDisplayMode, (), (override));
    MOCK_METHOD(HRESULT, SetCooperativeLevel, (HWND, DWORD), (override));
    MOCK_METHOD(HRESULT, SetDisplayMode, (DWORD, DWORD, DWORD), (override));
    MOCK_METHOD(HRESULT, WaitForVerticalBlank, (DWORD, HANDLE), (override));
};

class MockDirectDrawSurface : public ComMock<IDirectDrawSurface> {
public:
    MockDirectDrawSurface() : ComMock({&IID_IDirectDrawSurface}) {}
    MOCK_METHOD(HRESULT, AddAttachedSurface, (LPDIRECTDRAWSURFACE), (override));
    MOCK_METHOD(HRESULT, AddOverlayDirtyRect, (LPRECT), (override));
    MOCK_METHOD(HRESULT, Blt, (LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDBLTFX), (override));
    MOCK_METHOD(HRESULT, BltBatch, (LPDDBLTBATCH, DWORD, DWORD), (override));
    MOCK_METHOD(HRESULT, BltFast, (DWORD, DWORD, LPDIRECTDRAWSURFACE, LPRECT, DWORD), (override));
    MOCK_METHOD(HRESULT, DeleteAttachedSurface, (DWORD, LPDIRECTDRAWSURFACE), (override));
    MOCK_METHOD(HRESULT, EnumAttachedSurfaces, (LPVOID, LPDDENUMSURFACESCALLBACK), (override));
    MOCK_METHOD(HRESULT, EnumOverlayZOrders, (DWORD, LPVOID, LPDDENUMSURFACESCALLBACK), (override));
    MOCK_METHOD(HRESULT, Flip, (LPDIRECTDRAWSURFACE, DWORD), (override));
    MOCK_METHOD(HRESULT, GetAttachedSurface, (LPDDSCAPS, LPDIRECTDRAWSURFACE*), (override));
    MOCK_METHOD(HRESULT, GetBltStatus, (DWORD), (override));
    MOCK_METHOD(HRESULT, GetCaps, (LPDDSCAPS), (override));
    MOCK_METHOD(HRESULT, GetClipper, (LPDIRECTDRAWCLIPPER*), (override));
    MOCK_METHOD(HRESULT, GetColorKey, (DWORD, LPDDCOLORKEY), (override));
    MOCK_METHOD(HRESULT, GetDC, (HDC*), (override));
    MOCK_METHOD(HRESULT, GetFlipStatus, (DWORD), (override));
    MOCK_METHOD(HRESULT, GetOverlayPosition, (LPLONG, LPLONG), (override));
    MOCK_METHOD(HRESULT, GetPalette, (LPDIRECTDRAWPALETTE*), (override));
    MOCK_METHOD(HRESULT, GetPixelFormat, (LPDDPIXELFORMAT), (override));
    MOCK_METHOD(HRESULT, GetSurfaceDesc, (LPDDSURFACEDESC), (override));
    MOCK_METHOD(HRESULT, Initialize, (LPDIRECTDRAW, LPDDSURFACEDESC), (override));
    MOCK_METHOD(HRESULT, IsLost, (), (override));
    MOCK_METHOD(HRESULT, Lock, (LPRECT, LPDDSURFACEDESC, DWORD, HANDLE), (override));
    MOCK_METHOD(HRESULT, ReleaseDC, (HDC), (override));
    MOCK_METHOD(HRESULT, Restore, (), (override));
    MOCK_METHOD(HRESULT, SetClipper, (LPDIRECTDRAWCLIPPER), (override));
    MOCK_METHOD(HRESULT, SetColorKey, (DWORD, LPDDCOLORKEY), (override));
    MOCK_METHOD(HRESULT, SetOverlayPosition, (LONG, LONG), (override));
    MOCK_METHOD(HRESULT, SetPalette, (LPDIRECTDRAWPALETTE), (override));
    MOCK_METHOD(HRESULT, Unlock, (LPVOID), (override));
    MOCK_METHOD(HRESULT, UpdateOverlay, (LPRECT, LPDIRECTDRAWSURFACE, LPRECT, DWORD, LPDDOVERLAYFX), (override));
    MOCK_METHOD(HRESULT, UpdateOverlayDisplay, (DWORD), (override));
    MOCK_METHOD(HRESULT, UpdateOverlayZOrder, (DWORD, LPDIRECTDRAWSURFACE), (override));
};

// ---- actions and factories ------------------------------------------------------------------

// Action: writes object (with one reference more) to the out-pointer argument N and returns
// status. A null object writes null.
template <std::size_t N, class Object>
auto HandOut(Object* object, HRESULT status = S_OK)
{
    return [object, status](auto&&... args) -> HRESULT {
        auto out = std::get<N>(std::forward_as_tuple(args...));
        *out = object;
        if (object != nullptr) object->grant();
        return status;
    };
}

// Action: copies value into the pointee of argument N and returns status.
template <std::size_t N, class Value>
auto WriteTo(Value value, HRESULT status = S_OK)
{
    return [value, status](auto&&... args) -> HRESULT {
        *std::get<N>(std::forward_as_tuple(args...)) = value;
        return status;
    };
}

// Fills an AM_MEDIA_TYPE the way a connected pin does: a format block of the given bytes from
// CoTaskMemAlloc (the caller frees it with CoTaskMemFree) and an optional pUnk reference.
inline void fillMediaType(AM_MEDIA_TYPE* type, const GUID& formatType, const std::vector<BYTE>& format,
                          IUnknown* unknown = nullptr)
{
    std::memset(type, 0, sizeof *type);
    type->formattype = formatType;
    type->cbFormat = static_cast<ULONG>(format.size());
    if (!format.empty()) {
        type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(format.size()));
        if (type->pbFormat != nullptr) std::memcpy(type->pbFormat, format.data(), format.size());
    }
    if (unknown != nullptr) {
        unknown->AddRef();
        type->pUnk = unknown;
    }
}

// A class factory for ScopedClassFactory that hands out the queued objects in turn, each through
// its own QueryInterface (so the importer gets one reference). An entry with a null object answers
// its status (a failing CoCreateInstance); an empty queue answers REGDB_E_CLASSNOTREG.
class ObjectQueue {
public:
    void push(IUnknown* object) { entries_->items.push_back({object, S_OK}); }
    void pushFailure(HRESULT status) { entries_->items.push_back({nullptr, status}); }
    std::size_t created() const { return entries_->handedOut; }

    platform_test::ClassFactory factory() const
    {
        auto state = entries_;
        return [state](REFIID riid, void** object) -> HRESULT {
            std::lock_guard lock(state->mutex);
            *object = nullptr;
            if (state->items.empty()) return REGDB_E_CLASSNOTREG;
            auto [next, status] = state->items.front();
            state->items.pop_front();
            ++state->handedOut;
            if (next == nullptr) return status;
            return next->QueryInterface(riid, object);
        };
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::pair<IUnknown*, HRESULT>> items;
        std::size_t handedOut = 0;
    };
    std::shared_ptr<State> entries_ = std::make_shared<State>();
};

// A DirectDraw factory for ScopedDirectDrawFactory: hands out directDraw (one reference) or, when
// it is null, answers status.
inline platform_test::DirectDrawFactory directDrawFactory(ComMock<IDirectDraw>* directDraw,
                                                          HRESULT status = E_FAIL)
{
    return [directDraw, status](GUID*, IDirectDraw** out, IUnknown*) -> HRESULT {
        *out = directDraw;
        if (directDraw == nullptr) return status;
        directDraw->grant();
        return S_OK;
    };
}

}  // namespace platform_mocks
