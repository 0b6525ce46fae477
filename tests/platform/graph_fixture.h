// Helpers for the platform tests: owned COM references, graphs opened the way the importer opens
// them, and a fixture that ends every test by checking that no platform object is left alive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/amstream.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"

namespace platform_testing {

// Owns one reference.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept
    {
        reset();
        p_ = std::exchange(o.p_, nullptr);
        return *this;
    }
    ~Ref() { reset(); }
    void reset()
    {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out()
    {
        reset();
        return &p_;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

inline std::u16string utf16(const std::string& utf8)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if (c < 0xE0) { cp = c & 0x1F; n = 2; }
        else if (c < 0xF0) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

inline Ref<IAMMultiMediaStream> newGraph()
{
    Ref<IAMMultiMediaStream> graph;
    EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                               graph.outVoid()),
              S_OK);
    return graph;
}

// The importer's probe graph: a read graph with the video stream (on a DirectDraw of its own), then
// the audio stream, opened with flags; OpenFile's status in status.
inline Ref<IAMMultiMediaStream> probeGraph(const std::string& path, DWORD flags, HRESULT& status)
{
    Ref<IDirectDraw> directDraw;
    EXPECT_EQ(DirectDrawCreate(nullptr, directDraw.out(), nullptr), DD_OK);
    Ref<IAMMultiMediaStream> graph = newGraph();
    EXPECT_EQ(graph->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
    EXPECT_EQ(graph->AddMediaStream(directDraw.get(), &MSPID_PrimaryVideo, 0, nullptr), S_OK);
    EXPECT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
    const std::u16string wide = utf16(path);
    status = graph->OpenFile(reinterpret_cast<LPCWSTR>(wide.c_str()), flags);
    return graph;
}

// A running video graph with a surface and a sample, as the importer builds it.
struct VideoGraph {
    Ref<IDirectDraw> directDraw;
    Ref<IAMMultiMediaStream> graph;
    Ref<IDirectDrawMediaStream> stream;
    Ref<IDirectDrawSurface> surface;
    Ref<IDirectDrawStreamSample> sample;
    int width = 0, height = 0;

    // Opens path; the status of OpenFile (the rest is built only when it succeeds).
    HRESULT open(const std::string& path, DWORD flags = AMMSF_NOCLOCK | AMMSF_RUN)
    {
        EXPECT_EQ(DirectDrawCreate(nullptr, directDraw.out(), nullptr), DD_OK);
        EXPECT_EQ(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        graph = newGraph();
        EXPECT_EQ(graph->Initialize(STREAMTYPE_READ, 0, nullptr), S_OK);
        EXPECT_EQ(graph->AddMediaStream(directDraw.get(), &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        const std::u16string wide = utf16(path);
        const HRESULT hr = graph->OpenFile(reinterpret_cast<LPCWSTR>(wide.c_str()), flags);
        if (FAILED(hr)) return hr;
        Ref<IMediaStream> media;
        EXPECT_EQ(graph->GetMediaStream(MSPID_PrimaryVideo, media.out()), S_OK);
        EXPECT_EQ(media->QueryInterface(IID_IDirectDrawMediaStream, stream.outVoid()), S_OK);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(stream->GetFormat(&desc, nullptr, nullptr, nullptr), S_OK);
        width = static_cast<int>(desc.dwWidth);
        height = static_cast<int>(desc.dwHeight);
        EXPECT_EQ(directDraw->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
        const RECT rect{0, 0, width, height};
        EXPECT_EQ(stream->CreateSample(surface.get(), &rect, DDSFF_PROGRESSIVERENDER, sample.out()), S_OK);
        return hr;
    }

    HRESULT seekFrame(std::int64_t n, REFERENCE_TIME frameTime) { return graph->Seek(n * frameTime); }
    REFERENCE_TIME avgTimePerFrame() const
    {
        STREAM_TIME t = 0;
        EXPECT_EQ(stream->GetTimePerFrame(&t), S_OK);
        return t;
    }

    // Updates once and copies the surface's rows (top-down, no padding) into pixels.
    HRESULT update(std::vector<std::uint8_t>& pixels)
    {
        const HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
        if (hr != S_OK) return hr;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        pixels.resize(static_cast<std::size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y)
            std::copy_n(static_cast<const std::uint8_t*>(desc.lpSurface) + static_cast<std::ptrdiff_t>(y) * desc.lPitch,
                        width * 3, pixels.data() + static_cast<std::size_t>(y) * width * 3);
        EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
        return hr;
    }

    // The index the next Update shows, or -1 (and the status in *status).
    int nextIndex(HRESULT* status = nullptr)
    {
        std::vector<std::uint8_t> pixels;
        const HRESULT hr = update(pixels);
        if (status != nullptr) *status = hr;
        if (hr != S_OK) return -1;
        return avigen::readFrameIndex(pixels.data(), width, height, width * 3, 3);
    }
};

// A running audio graph as the importer builds it: no Initialize, the audio stream only.
struct AudioGraph {
    Ref<IAMMultiMediaStream> graph;
    Ref<IAudioMediaStream> stream;
    Ref<IAudioData> data;
    Ref<IAudioStreamSample> sample;
    WAVEFORMATEX format{};

    HRESULT open(const std::string& path)
    {
        graph = newGraph();
        EXPECT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
        const std::u16string wide = utf16(path);
        const HRESULT hr = graph->OpenFile(reinterpret_cast<LPCWSTR>(wide.c_str()), AMMSF_NOCLOCK | AMMSF_RUN);
        if (FAILED(hr)) return hr;
        Ref<IMediaStream> media;
        EXPECT_EQ(graph->GetMediaStream(MSPID_PrimaryAudio, media.out()), S_OK);
        EXPECT_EQ(media->QueryInterface(IID_IAudioMediaStream, stream.outVoid()), S_OK);
        EXPECT_EQ(stream->GetFormat(&format), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.outVoid()),
                  S_OK);
        EXPECT_EQ(data->SetFormat(&format), S_OK);
        EXPECT_EQ(stream->CreateSample(data.get(), 0, sample.out()), S_OK);
        return hr;
    }

    // One Update into buffer (capacity bytes); the bytes delivered are appended to out.
    HRESULT read(std::vector<std::uint8_t>& buffer, std::vector<std::uint8_t>& out)
    {
        EXPECT_EQ(data->SetBuffer(static_cast<DWORD>(buffer.size()), buffer.data(), 0), S_OK);
        const HRESULT hr = sample->Update(0, nullptr, nullptr, 0);
        DWORD actual = 0;
        EXPECT_EQ(data->GetInfo(nullptr, nullptr, &actual), S_OK);
        out.insert(out.end(), buffer.begin(), buffer.begin() + actual);
        return hr;
    }

    // Every byte from the current position to the end of the stream, and the final status.
    HRESULT readToEnd(std::vector<std::uint8_t>& out, std::size_t capacity = 10000)
    {
        std::vector<std::uint8_t> buffer(capacity);
        HRESULT hr;
        while ((hr = read(buffer, out)) == S_OK) {
        }
        return hr;
    }
};

// Every platform test ends with no platform object alive.
class PlatformTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(platform_test::liveObjectCount(), 0); }
};

}  // namespace platform_testing
