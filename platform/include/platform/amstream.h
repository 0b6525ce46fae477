// DirectShow multimedia streaming: stream graphs, media streams and stream samples.
//
// On Windows this is the system's <amstream.h> (which brings <mmstream.h>, <ddstream.h> and
// <austream.h>). Elsewhere it declares the published interfaces in their published method order,
// with the published GUIDs and constants, backed by libhalvorn-platform over FFmpeg.
//
// The stand-in's state machine, once:
//   CoCreateInstance(CLSID_AMMultiMediaStream) -> [Initialize(STREAMTYPE_READ)] ->
//   AddMediaStream(MSPID_PrimaryVideo with an IDirectDraw | MSPID_PrimaryAudio) ... ->
//   OpenFile(path, AMMSF_NOCLOCK [| AMMSF_RUN]) renders the file into the streams already added
//   (a stream the file lacks stays unconnected) -> with AMMSF_RUN, or SetState(STREAMSTATE_RUN),
//   the graph runs -> samples Update() synchronously, each delivering the stream's next frame
//   (video: one picture; audio: as many whole sample frames as fit) -> Seek(t) repositions every
//   stream of the graph -> SetState(STREAMSTATE_STOP) -> Release.
// Video frame n is the picture on display from n x the exact frame duration T (scale/rate) to
// (n + 1) x T. Seek(t) lands on the frame on display at t; a video sample's GetSampleTimes gives
// its frame's start and end truncated to 100 ns, and the start of the frame the stream stands on.
// A dropped (empty) AVI frame repeats the picture before it. Audio is delivered in the file's own PCM/IEEE-float format, compressed audio as
// 16-bit PCM. At the end of a stream Update answers MS_S_ENDOFSTREAM with no data.
#pragma once

#include "platform/ddraw.h"
#include "platform/dshow.h"
#include "platform/windows.h"

#ifdef _WIN32
#include <amstream.h>
#else

using MSPID = GUID;
using REFMSPID = const MSPID&;
using STREAM_TIME = LONGLONG;

enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

// IMultiMediaStream::GetInformation flags.
constexpr DWORD MMSSF_HASCLOCK = 0x1;
constexpr DWORD MMSSF_SUPPORTSEEK = 0x2;
constexpr DWORD MMSSF_ASYNCHRONOUS = 0x4;
// IStreamSample::Update flags.
constexpr DWORD SSUPDATE_ASYNC = 0x1;
constexpr DWORD SSUPDATE_CONTINUOUS = 0x2;
// IStreamSample::CompletionStatus flags.
constexpr DWORD COMPSTAT_NOUPDATEOK = 0x1;
constexpr DWORD COMPSTAT_WAIT = 0x2;
constexpr DWORD COMPSTAT_ABORT = 0x4;
// IDirectDrawMediaStream::CreateSample flags.
constexpr DWORD DDSFF_PROGRESSIVERENDER = 0x1;
// IAMMultiMediaStream::Initialize flags.
constexpr DWORD AMMSF_NOGRAPHTHREAD = 0x1;
// IAMMultiMediaStream::AddMediaStream flags.
constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1;
constexpr DWORD AMMSF_CREATEPEER = 0x2;
constexpr DWORD AMMSF_STOPIFNOSAMPLES = 0x4;
constexpr DWORD AMMSF_NOSTALL = 0x8;
// IAMMultiMediaStream::OpenFile flags.
constexpr DWORD AMMSF_RENDERTYPEMASK = 0x3;
constexpr DWORD AMMSF_RENDERTOEXISTING = 0x0;
constexpr DWORD AMMSF_RENDERALLSTREAMS = 0x1;
constexpr DWORD AMMSF_NORENDER = 0x2;
constexpr DWORD AMMSF_NOCLOCK = 0x4;
constexpr DWORD AMMSF_RUN = 0x8;

constexpr HRESULT MS_S_PENDING = MAKE_HRESULT(0, FACILITY_ITF, 1);
constexpr HRESULT MS_S_NOUPDATE = MAKE_HRESULT(0, FACILITY_ITF, 2);
constexpr HRESULT MS_S_ENDOFSTREAM = MAKE_HRESULT(0, FACILITY_ITF, 3);
constexpr HRESULT MS_E_SAMPLEALLOC = MAKE_HRESULT(1, FACILITY_ITF, 0x401);
constexpr HRESULT MS_E_PURPOSEID = MAKE_HRESULT(1, FACILITY_ITF, 0x402);
constexpr HRESULT MS_E_NOSTREAM = MAKE_HRESULT(1, FACILITY_ITF, 0x403);
constexpr HRESULT MS_E_NOSEEKING = MAKE_HRESULT(1, FACILITY_ITF, 0x404);
constexpr HRESULT MS_E_INCOMPATIBLE = MAKE_HRESULT(1, FACILITY_ITF, 0x405);
constexpr HRESULT MS_E_BUSY = MAKE_HRESULT(1, FACILITY_ITF, 0x406);
constexpr HRESULT MS_E_NOTINIT = MAKE_HRESULT(1, FACILITY_ITF, 0x407);
constexpr HRESULT MS_E_SOURCEALREADYDEFINED = MAKE_HRESULT(1, FACILITY_ITF, 0x408);
constexpr HRESULT MS_E_INVALIDSTREAMTYPE = MAKE_HRESULT(1, FACILITY_ITF, 0x409);
constexpr HRESULT MS_E_NOTRUNNING = MAKE_HRESULT(1, FACILITY_ITF, 0x40A);

struct IMultiMediaStream;
struct IMediaStream;
struct IStreamSample;
struct IAMMediaStream;
struct IMediaStreamFilter;
struct IAudioData;
struct IBindCtx;
struct IMoniker;

// mmstream.h
struct IMultiMediaStream : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInformation(DWORD* pdwFlags, STREAM_TYPE* pStreamType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaStream(REFMSPID idPurpose, IMediaStream** ppMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaStreams(LONG Index, IMediaStream** ppMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetState(STREAM_STATE* pCurrentState) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetState(STREAM_STATE NewState) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTime(STREAM_TIME* pCurrentTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDuration(STREAM_TIME* pDuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(STREAM_TIME SeekTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetEndOfStreamEventHandle(HANDLE* phEOS) = 0;
};

struct IMediaStream : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMultiMediaStream(IMultiMediaStream** ppMultiMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInformation(MSPID* pPurposeId, STREAM_TYPE* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSameFormat(IMediaStream* pStreamThatHasDesiredFormat, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE AllocateSample(DWORD dwFlags, IStreamSample** ppSample) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSharedSample(IStreamSample* pExistingSample, DWORD dwFlags,
                                                         IStreamSample** ppNewSample) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendEndOfStream(DWORD dwFlags) = 0;
};

struct IStreamSample : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMediaStream(IMediaStream** ppMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSampleTimes(STREAM_TIME* pStartTime, STREAM_TIME* pEndTime,
                                                     STREAM_TIME* pCurrentTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSampleTimes(const STREAM_TIME* pStartTime, const STREAM_TIME* pEndTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE Update(DWORD dwFlags, HANDLE hEvent, PAPCFUNC pfnAPC, DWORD_PTR dwAPCData) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompletionStatus(DWORD dwFlags, DWORD dwMilliseconds) = 0;
};

// ddstream.h
struct IDirectDrawStreamSample;

struct IDirectDrawMediaStream : IMediaStream {
    virtual HRESULT STDMETHODCALLTYPE GetFormat(DDSURFACEDESC* pDDSDCurrent, IDirectDrawPalette** ppDirectDrawPalette,
                                                DDSURFACEDESC* pDDSDDesired, DWORD* pdwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const DDSURFACEDESC* pDDSurfaceDesc,
                                                IDirectDrawPalette* pDirectDrawPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDirectDraw(IDirectDraw** ppDirectDraw) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDirectDraw(IDirectDraw* pDirectDraw) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSample(IDirectDrawSurface* pSurface, const RECT* pRect, DWORD dwFlags,
                                                   IDirectDrawStreamSample** ppSample) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimePerFrame(STREAM_TIME* pFrameTime) = 0;
};

struct IDirectDrawStreamSample : IStreamSample {
    virtual HRESULT STDMETHODCALLTYPE GetSurface(IDirectDrawSurface** ppDirectDrawSurface, RECT* pRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRect(const RECT* pRect) = 0;
};

// austream.h
struct IAudioStreamSample;

struct IAudioMediaStream : IMediaStream {
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* pWaveFormatCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* lpWaveFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSample(IAudioData* pAudioData, DWORD dwFlags,
                                                   IAudioStreamSample** ppSample) = 0;
};

struct IAudioStreamSample : IStreamSample {
    virtual HRESULT STDMETHODCALLTYPE GetAudioData(IAudioData** ppAudio) = 0;
};

struct IMemoryData : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetBuffer(DWORD cbSize, BYTE* pbData, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInfo(DWORD* pdwLength, BYTE** ppbData, DWORD* pcbActualData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetActual(DWORD cbDataValid) = 0;
};

struct IAudioData : IMemoryData {
    virtual HRESULT STDMETHODCALLTYPE GetFormat(WAVEFORMATEX* pWaveFormatCurrent) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFormat(const WAVEFORMATEX* lpWaveFormat) = 0;
};

// amstream.h
struct IAMMultiMediaStream : IMultiMediaStream {
    virtual HRESULT STDMETHODCALLTYPE Initialize(STREAM_TYPE StreamType, DWORD dwFlags, IGraphBuilder* pFilterGraph) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilterGraph(IGraphBuilder** ppGraphBuilder) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFilter(IMediaStreamFilter** ppFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddMediaStream(IUnknown* pStreamObject, const MSPID* PurposeId, DWORD dwFlags,
                                                     IMediaStream** ppNewStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenFile(LPCWSTR pszFileName, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenMoniker(IBindCtx* pCtx, IMoniker* pMoniker, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Render(DWORD dwFlags) = 0;
};

struct IMediaStreamFilter : IBaseFilter {
    virtual HRESULT STDMETHODCALLTYPE AddMediaStream(IAMMediaStream* pAMMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaStream(REFMSPID idPurpose, IMediaStream** ppMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumMediaStreams(LONG Index, IMediaStream** ppMediaStream) = 0;
    virtual HRESULT STDMETHODCALLTYPE SupportSeeking(BOOL bRenderer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReferenceTimeToStreamTime(REFERENCE_TIME* pTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentStreamTime(REFERENCE_TIME* pCurrentStreamTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitUntil(REFERENCE_TIME WaitStreamTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE Flush(BOOL bCancelEOS) = 0;
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
};

PLATFORM_API const MSPID MSPID_PrimaryVideo;
PLATFORM_API const MSPID MSPID_PrimaryAudio;
PLATFORM_API const CLSID CLSID_AMMultiMediaStream;
PLATFORM_API const CLSID CLSID_AMAudioData;
PLATFORM_API const IID IID_IMultiMediaStream;
PLATFORM_API const IID IID_IMediaStream;
PLATFORM_API const IID IID_IStreamSample;
PLATFORM_API const IID IID_IDirectDrawMediaStream;
PLATFORM_API const IID IID_IDirectDrawStreamSample;
PLATFORM_API const IID IID_IAudioMediaStream;
PLATFORM_API const IID IID_IAudioStreamSample;
PLATFORM_API const IID IID_IMemoryData;
PLATFORM_API const IID IID_IAudioData;
PLATFORM_API const IID IID_IAMMultiMediaStream;
PLATFORM_API const IID IID_IMediaStreamFilter;

#endif  // _WIN32
