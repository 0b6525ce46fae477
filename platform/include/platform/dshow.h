// DirectShow base: media types, format blocks, pins and filters.
//
// On Windows this is the system's <dshow.h> (with <mmreg.h>). Elsewhere it declares the published
// structures, GUIDs, status codes and interfaces (in their published method order) that the
// importer uses to look at the pins of a multimedia stream's filter.
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <dshow.h>
#include <mmreg.h>
#else

// Describes the format of the data that flows through a filter's pins. IBaseFilter::EnumPins gives
// an IEnumPins, its Next hands out IPin references, and a connected pin's ConnectionMediaType
// fills an AM_MEDIA_TYPE. The formattype there tells which structure pbFormat points to, such as
// VIDEOINFOHEADER or WAVEFORMATEX, so it must be checked before the block is cast. The caller
// releases each interface it obtains and frees the format block.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // For RGB pictures the sign gives the row order: 480 means the bottom row comes first, -480
    // the top row. Take the absolute value for the picture's height.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    // In units of 100 nanoseconds: 25 frames a second is 400000.
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(sizeof(VIDEOINFOHEADER) == 88);

#pragma pack(push, 1)
// Packing matters for the size: the fields add up to 18 bytes, but default alignment would round
// that up to 20 and misplace the extra format bytes that can follow.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    // Bytes in one sample across all channels. For 16-bit stereo PCM that is 2 * 16 / 8 = 4, and
    // at 44100 Hz nAvgBytesPerSec is 176400.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);
using LPWAVEFORMATEX = WAVEFORMATEX*;

constexpr WORD WAVE_FORMAT_PCM = 0x0001;
constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
// The tag alone does not tell PCM from float here; a GUID in the extra bytes counted by cbSize
// does.
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Owns what its pointers refer to but has no destructor: pbFormat is freed with CoTaskMemFree and
// a non-null pUnk is released. Plain assignment copies the pointers, not the block, so only one
// copy may be cleaned up.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    // Check that this is not null and that cbFormat covers the structure, 88 bytes for a
    // VIDEOINFOHEADER, before reading through it.
    BYTE* pbFormat;
};
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(offsetof(AM_MEDIA_TYPE, pUnk) == 64);
static_assert(offsetof(AM_MEDIA_TYPE, cbFormat) == 72);
static_assert(offsetof(AM_MEDIA_TYPE, pbFormat) == 80);
static_assert(sizeof(AM_MEDIA_TYPE) == 88);

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IBaseFilter;
struct IFilterGraph;
struct IGraphBuilder;
struct IReferenceClock;

constexpr std::size_t MAX_PIN_NAME = 128;
constexpr std::size_t MAX_FILTER_NAME = 128;
struct PIN_INFO {
    // QueryPinInfo adds a reference to this filter, so a caller that wants only the name or
    // direction must still release it if it is not null.
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};
struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;
};

struct IPin : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) = 0;
    // Fails with VFW_E_NOT_CONNECTED on a pin that has no connection. On success the caller cleans
    // up the contents of pmt.
    virtual HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
    virtual HRESULT STDMETHODCALLTYPE BeginFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndFlush() = 0;
    virtual HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

struct IEnumPins : IUnknown {
    // Returns S_FALSE when fewer pins than asked for are left. SUCCEEDED accepts S_FALSE, so a
    // loop must compare with S_OK or it will not stop at the end.
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) = 0;
};

struct IMediaFilter : IPersist {
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) = 0;
};

// The inherited methods fill the first ten slots of the method table (three from IUnknown, one
// from IPersist, six from IMediaFilter), so a change in a base also moves EnumPins.
struct IBaseFilter : IMediaFilter {
    virtual HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};

PLATFORM_API const IID IID_IPin;
PLATFORM_API const IID IID_IEnumPins;
PLATFORM_API const IID IID_IPersist;
PLATFORM_API const IID IID_IMediaFilter;
PLATFORM_API const IID IID_IBaseFilter;

PLATFORM_API const GUID MEDIATYPE_Video;
PLATFORM_API const GUID MEDIATYPE_Audio;
PLATFORM_API const GUID MEDIASUBTYPE_RGB24;
PLATFORM_API const GUID MEDIASUBTYPE_PCM;
PLATFORM_API const GUID FORMAT_VideoInfo;
// Marks a longer block than VIDEOINFOHEADER, with its bitmap header at a different offset, so it
// must not be read as one.
PLATFORM_API const GUID FORMAT_VideoInfo2;
PLATFORM_API const GUID FORMAT_MPEGVideo;
PLATFORM_API const GUID FORMAT_WaveFormatEx;
PLATFORM_API const GUID GUID_NULL;

// DirectShow status codes (vfwmsgs.h).
constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218);
constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = static_cast<HRESULT>(0x8004022F);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227);
constexpr HRESULT VFW_E_NO_DECOMPRESSOR = static_cast<HRESULT>(0x80040269);

#endif  // _WIN32
