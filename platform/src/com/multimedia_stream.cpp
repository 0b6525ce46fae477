// CLSID_AMMultiMediaStream: a read graph over one file holding the media streams added to it.
//
//   created -> [Initialize(STREAMTYPE_READ)] -> AddMediaStream ... -> OpenFile -> SetState(RUN)
//   (or OpenFile with AMMSF_RUN) -> samples Update -> Seek ... -> SetState(STOP) -> Release.
// OpenFile checks the file once (existence, permission, lock, AVI signature) and then connects
// every stream added so far; a stream the file lacks stays unconnected.
#include <algorithm>
#include <vector>

#include "com/class_registry.h"
#include "base/com_guard.h"
#include "seams/faults.h"
#include "com/file_access.h"
#include "com/stream_binding.h"

namespace platform_impl {
namespace {

// The graph owns a reference to each stream while the streams point back without one, which avoids
// a cycle. Once opened_ is set it stays set, so a graph reads one file in its life.
class MultiMediaStream final : public ComObject<IAMMultiMediaStream> {
public:
    ~MultiMediaStream() override
    {
        // A caller may still hold a stream, so its back pointer is cleared first. Release comes
        // last because it may destroy the object s points to.
        for (StreamBinding* s : streams_) {
            s->setGraph(nullptr);
            s->mediaStream()->Release();
        }
    }

    // IMultiMediaStream
    HRESULT STDMETHODCALLTYPE GetInformation(DWORD* flags, STREAM_TYPE* type) override
    {
        if (flags == nullptr && type == nullptr) return E_POINTER;
        if (type != nullptr) *type = STREAMTYPE_READ;
        if (flags != nullptr) {
            // An unopened graph reports no seeking. Streams the file didn't connect have no say.
            bool seekable = opened_;
            for (StreamBinding* s : streams_)
                if (s->connected() && !s->canSeek()) seekable = false;
            *flags = seekable ? MMSSF_SUPPORTSEEK : 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMediaStream(REFMSPID purpose, IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        StreamBinding* s = find(purpose);
        if (s == nullptr) return MS_E_NOSTREAM;
        *out = s->mediaStream();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaStreams(LONG index, IMediaStream** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Indices follow the order of adding: with two streams, 0 and 1 give a stream and 2 ends
        // the enumeration with S_FALSE.
        if (index < 0 || static_cast<std::size_t>(index) >= streams_.size()) return S_FALSE;
        *out = streams_[static_cast<std::size_t>(index)]->mediaStream();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(STREAM_STATE* state) override
    {
        if (state == nullptr) return E_POINTER;
        *state = running_ ? STREAMSTATE_RUN : STREAMSTATE_STOP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetState(STREAM_STATE state) override
    {
        if (state != STREAMSTATE_STOP && state != STREAMSTATE_RUN) return E_INVALIDARG;
        // Stopping is accepted at any time, running only with a file open.
        if (state == STREAMSTATE_RUN && !opened_) return MS_E_NOTINIT;
        setRunning(state == STREAMSTATE_RUN);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDuration(STREAM_TIME* duration) override
    {
        if (duration == nullptr) return E_POINTER;
        *duration = 0;
        if (const HRESULT hr = injectedFault(Fault::getDuration); hr != S_OK) return hr;
        if (!opened_) return MS_E_NOTINIT;
        // Tells a connected stream of length 0 from no connected stream at all. The result is the
        // longest one: 50000000 and 48000000 give 50000000.
        bool any = false;
        for (StreamBinding* s : streams_) {
            if (!s->connected()) continue;
            any = true;
            *duration = std::max(*duration, s->duration());
        }
        return any ? S_OK : MS_E_NOSTREAM;
    }
    HRESULT STDMETHODCALLTYPE Seek(STREAM_TIME time) override
    {
        if (const HRESULT hr = injectedFault(Fault::seek); hr != S_OK) return hr;
        if (!opened_) return MS_E_NOTINIT;
        if (time < 0) return E_INVALIDARG;
        for (StreamBinding* s : streams_) {
            // Passed over, so a file with video only can be sought even though an audio stream was
            // added.
            if (!s->connected()) continue;
            if (const HRESULT hr = guarded([&] { return s->seek(time); }); FAILED(hr)) return hr;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTime(STREAM_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEndOfStreamEventHandle(HANDLE*) override { return E_NOTIMPL; }

    // IAMMultiMediaStream
    HRESULT STDMETHODCALLTYPE Initialize(STREAM_TYPE type, DWORD, IGraphBuilder* graph) override
    {
        // Also refuses an Initialize that comes after AddMediaStream, which sets the same flag.
        if (initialized_) return E_UNEXPECTED;
        if (type != STREAMTYPE_READ || graph != nullptr) return E_NOTIMPL;
        initialized_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFilter(IMediaStreamFilter** out) override
    {
        if (out == nullptr) return E_POINTER;
        return guarded([&] { return createStreamFilter(streams_, out); });
    }
    HRESULT STDMETHODCALLTYPE AddMediaStream(IUnknown* object, const MSPID* purpose, DWORD flags,
                                             IMediaStream** out) override
    {
        if (out != nullptr) *out = nullptr;
        if (purpose == nullptr) return E_POINTER;
        if (flags != 0) return E_NOTIMPL;
        // Streams are connected only inside openFile, so one added later would never get a source.
        if (opened_) return MS_E_SOURCEALREADYDEFINED;
        // One stream per purpose, which is why find may stop at its first match.
        if (find(*purpose) != nullptr) return MS_E_PURPOSEID;
        // A graph that had no Initialize is a read graph.
        initialized_ = true;
        StreamBinding* stream = nullptr;
        HRESULT hr;
        if (IsEqualGUID(*purpose, MSPID_PrimaryVideo)) {
            // Stays empty when the caller passes no object. Otherwise it adopts the reference
            // QueryInterface returned and releases it at the end of this block, so the stream
            // needs a reference of its own.
            ComPtr<IDirectDraw> directDraw;
            if (object != nullptr) {
                IDirectDraw* dd = nullptr;
                if (FAILED(object->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&dd))))
                    return E_NOINTERFACE;
                directDraw = ComPtr<IDirectDraw>::adopt(dd);
            }
            hr = createDirectDrawMediaStream(directDraw.get(), this, &stream);
        } else if (IsEqualGUID(*purpose, MSPID_PrimaryAudio)) {
            if (object != nullptr) return E_NOTIMPL;
            hr = createAudioMediaStream(this, &stream);
        } else {
            return MS_E_PURPOSEID;
        }
        if (FAILED(hr)) return hr;
        try {
            // Hands the reference that came with the new stream over to the list. If the list
            // can't grow, the handler undoes the creation in the destructor's order: back pointer
            // first, then Release.
            streams_.push_back(stream);
        } catch (...) {
            stream->setGraph(nullptr);
            stream->mediaStream()->Release();
            return E_OUTOFMEMORY;
        }
        // The caller's reference is in addition to the one the list keeps.
        if (out != nullptr) {
            *out = stream->mediaStream();
            (*out)->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenFile(LPCWSTR path, DWORD flags) override
    {
        const HRESULT hr = guarded([&] { return openFile(path, flags); });
        if (FAILED(hr)) noteOpenFailure(hr);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetFilterGraph(IGraphBuilder** out) override
    {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenMoniker(IBindCtx*, IMoniker*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Render(DWORD) override { return E_NOTIMPL; }

private:
    StreamBinding* find(REFMSPID purpose) const noexcept
    {
        for (StreamBinding* s : streams_)
            if (IsEqualGUID(s->purpose(), purpose)) return s;
        return nullptr;
    }

    // Keeps the graph's flag and the copies in the streams equal; a sample's Update reads the
    // copy. No stream can join a running graph, since running needs an open file and
    // AddMediaStream refuses once one is open.
    void setRunning(bool running) noexcept
    {
        running_ = running;
        for (StreamBinding* s : streams_) s->setRunning(running);
    }

    HRESULT openFile(LPCWSTR path, DWORD flags)
    {
        if (const HRESULT hr = injectedFault(Fault::openFile); hr != S_OK) return hr;
        if (path == nullptr) return E_POINTER;
        if (opened_) return MS_E_SOURCEALREADYDEFINED;
        // The render type is compared under its mask, so that AMMSF_RUN beside it makes no
        // difference.
        if ((flags & AMMSF_RENDERTYPEMASK) == AMMSF_RENDERALLSTREAMS) return E_NOTIMPL;
        std::string utf8;
        try {
            if (!utf8FromUtf16(path, utf8)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return E_INVALIDARG;
            }
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        // Done before any stream is connected, so an unusable file leaves them all untouched.
        if (const HRESULT hr = checkFileAccess(utf8); FAILED(hr)) return hr;
        // With AMMSF_NORENDER the file is checked and counts as open, but no stream is connected;
        // GetDuration then answers MS_E_NOSTREAM.
        if ((flags & AMMSF_RENDERTYPEMASK) != AMMSF_NORENDER) {
            for (StreamBinding* s : streams_) {
                const HRESULT hr = s->connect(utf8);
                // VFW_E_NOT_CONNECTED stands for a stream the file lacks and is no reason to fail.
                // Any other failure returns with opened_ still false.
                if (FAILED(hr) && hr != VFW_E_NOT_CONNECTED) return hr;
            }
        }
        opened_ = true;
        // Comes after opened_ is set, matching SetState, which lets only an opened graph run.
        if (flags & AMMSF_RUN) setRunning(true);
        return S_OK;
    }

    // The importer reads the thread's last error after a failed OpenFile: leave one that matches
    // the status. A Win32 status carries its own code; the file checks have set theirs.
    static void noteOpenFailure(HRESULT hr) noexcept
    {
        // Has to be tested first: E_OUTOFMEMORY is 0x8007000E, itself a Win32 status, and the next
        // branch would report 14 instead of 8.
        if (hr == E_OUTOFMEMORY) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        } else if (((static_cast<std::uint32_t>(hr) >> 16) & 0x1FFF) == FACILITY_WIN32) {
            // For 0x80070020 the facility is 0x8007 & 0x1FFF = 7, FACILITY_WIN32, and the low 16
            // bits give error 32. A status that fits no branch leaves the last error alone.
            SetLastError(static_cast<DWORD>(hr) & 0xFFFF);
        } else if (hr == VFW_E_INVALID_FILE_FORMAT || hr == VFW_E_UNKNOWN_FILE_TYPE) {
            SetLastError(ERROR_INVALID_DATA);
        }
    }

    std::vector<StreamBinding*> streams_;  // one reference each, in the order added
    bool initialized_ = false;
    bool opened_ = false;
    bool running_ = false;
};

}  // namespace

// When allocation fails, the cast keeps the pointer null and handOut receives that.
HRESULT createMultiMediaStream(REFIID riid, void** ppv) noexcept
{
    return handOut(static_cast<IAMMultiMediaStream*>(createObject<MultiMediaStream>()), riid, ppv);
}

}  // namespace platform_impl
