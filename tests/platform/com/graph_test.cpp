// The graph as the importer probes it: pins in the order added, their media types, frame
// durations and stream durations at the common rates.
#include <cstring>

#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

// Checks what a graph reports about clips made on the fly, and the rules for creating the objects
// beneath it. One helper walks a graph's pins and gathers their media types into a scan struct,
// which a table of clips is then compared with. The timing test works on an opened video graph
// instead, comparing durations and then seeking to computed times. The last two tests need no clip
// and go through status codes step by step, so their calls depend on the order they stand in.
class GraphTest : public PlatformTest {};

struct PinScan {
    std::vector<HRESULT> status;   // of ConnectionMediaType, per pin
    // Holds an entry only for a pin whose media type was read, so its indices need not match those
    // of status: a clip without audio gives two statuses but one format.
    std::vector<GUID> formats;
    // In 100 ns units; stays 0 when no pin delivers a VIDEOINFOHEADER.
    REFERENCE_TIME avgTimePerFrame = 0;
    WAVEFORMATEX wave{};
};

// Opens path in a probe graph (video then audio stream) and reads every pin's media type.
HRESULT probe(const std::string& path, PinScan& scan)
{
    HRESULT hr = S_OK;
    Ref<IAMMultiMediaStream> graph = probeGraph(path, AMMSF_NOCLOCK, hr);
    if (FAILED(hr)) return hr;
    Ref<IMediaStreamFilter> filter;
    // The checks here are EXPECT because gtest's ASSERT macros return without a value and do not
    // compile in a function returning HRESULT.
    EXPECT_EQ(graph->GetFilter(filter.out()), S_OK);
    Ref<IEnumPins> pins;
    EXPECT_EQ(filter->EnumPins(pins.out()), S_OK);
    for (;;) {
        Ref<IPin> pin;
        // The end of the enumeration is S_FALSE, a success code, so the loop must compare with
        // S_OK; a FAILED test would run on with a null pin.
        if (pins->Next(1, pin.out(), nullptr) != S_OK) break;
        AM_MEDIA_TYPE type;
        const HRESULT got = pin->ConnectionMediaType(&type);
        scan.status.push_back(got);
        // The type was declared without an initialiser, so after a failure its pointers must be
        // neither read nor freed.
        if (FAILED(got)) continue;
        scan.formats.push_back(type.formattype);
        if (IsEqualGUID(type.formattype, FORMAT_VideoInfo)) {
            EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Video));
            EXPECT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
            // AvgTimePerFrame sits behind two 16-byte RECTs and two 4-byte rates: 32 + 8 = 40. The
            // bitmap header follows its 8 bytes, at 48.
            std::memcpy(&scan.avgTimePerFrame, type.pbFormat + 40, 8);
            BITMAPINFOHEADER bmi;
            std::memcpy(&bmi, type.pbFormat + 48, sizeof bmi);
            EXPECT_EQ(bmi.biBitCount, 24);
        } else if (IsEqualGUID(type.formattype, FORMAT_WaveFormatEx)) {
            EXPECT_TRUE(IsEqualGUID(type.majortype, MEDIATYPE_Audio));
            // At least, not exactly: a format may carry extra bytes after the WAVEFORMATEX.
            EXPECT_GE(type.cbFormat, sizeof(WAVEFORMATEX));
            std::memcpy(&scan.wave, type.pbFormat, sizeof scan.wave);
        }
        // The caller owns the format block and the optional pUnk of a returned media type, so both
        // are given up here for each pin read.
        CoTaskMemFree(type.pbFormat);
        if (type.pUnk != nullptr) type.pUnk->Release();
    }
    EXPECT_EQ(graph->SetState(STREAMSTATE_STOP), S_OK);
    return hr;
}

struct PinCase {
    const char* name;
    avigen::Video video;
    avigen::Audio audio;
    std::vector<HRESULT> status;  // video pin, audio pin
};

TEST_F(GraphTest, PinsListTheAddedStreamsWithTheirMediaTypes)
{
    const PinCase cases[] = {
        {"video only", avigen::Video::Mjpeg, avigen::Audio::None, {S_OK, VFW_E_NOT_CONNECTED}},
        {"audio only", avigen::Video::None, avigen::Audio::PcmS16, {VFW_E_NOT_CONNECTED, S_OK}},
        {"both", avigen::Video::RawBgr24, avigen::Audio::Mp3, {S_OK, S_OK}},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        avigen::ClipOptions options;
        options.video = c.video;
        options.audio = c.audio;
        options.frames = 10;
        PinScan scan;
        ASSERT_EQ(probe(avigen::clipPath(options), scan), S_OK);
        EXPECT_EQ(scan.status, c.status);
        if (c.status[0] == S_OK) {
            // 10,000,000 / 400,000 = 25 frames per second, the rate these clips get when the
            // options leave it unset.
            EXPECT_EQ(scan.avgTimePerFrame, 400000);
        }
        if (c.status[1] == S_OK) {
            // The same 16 bits are expected for the PCM clip and for the MP3 one, whose audio is
            // described as decoded.
            EXPECT_EQ(scan.wave.wBitsPerSample, 16);
        }
    }
}

TEST_F(GraphTest, FrameDurationAndStreamDurationFollowTheExactRate)
{
    // Both times are rounded to the nearest unit from the exact rate, each on its own. At 60 fps
    // the frame is 166667, yet 25 frames last 4166667 and not 25 x 166667 = 4166675.
    struct RateCase {
        int num, den, frames;
        REFERENCE_TIME avgTimePerFrame, duration;
    };
    const RateCase cases[] = {
        {24000, 1001, 25, 417083, 10427083},  // 25 x 417083.33
        {25, 1, 25, 400000, 10000000},
        {30000, 1001, 25, 333667, 8341667},   // 25 x 333666.67
        {60, 1, 25, 166667, 4166667},         // 25 x 166666.67
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
        avigen::ClipOptions options;
        options.video = avigen::Video::RawBgr24;
        options.rateNum = c.num;
        options.rateDen = c.den;
        options.frames = c.frames;
        VideoGraph v;
        ASSERT_EQ(v.open(avigen::clipPath(options)), S_OK);
        EXPECT_EQ(v.avgTimePerFrame(), c.avgTimePerFrame);
        STREAM_TIME duration = 0;
        EXPECT_EQ(v.graph->GetDuration(&duration), S_OK);
        EXPECT_EQ(duration, c.duration);
        // A seek to frame n's exact start, rounded up to 100 ns, lands on frame n.
        auto start = [&c](std::int64_t n) { return (n * 10'000'000 * c.den + c.num - 1) / c.num; };
        // First, second, middle and last frame: 0, 1, 12 and 24 of 25. At 24000/1001 frame 1
        // starts at 417083.33, so start(1) is 417084; 417083 would still belong to frame 0.
        for (int n : {0, 1, c.frames / 2, c.frames - 1}) {
            ASSERT_EQ(v.graph->Seek(start(n)), S_OK);
            EXPECT_EQ(v.nextIndex(), n);
        }
        // Past the end: nothing more.
        ASSERT_EQ(v.graph->Seek(start(c.frames)), S_OK);
        HRESULT hr = S_OK;
        // Only the status matters here, so the returned index is dropped.
        v.nextIndex(&hr);
        EXPECT_EQ(hr, MS_S_ENDOFSTREAM);
    }
}

TEST_F(GraphTest, ClassesAndInterfaces)
{
    Ref<IUnknown> unknown;
    // The outer object is a non-null address with nothing behind it, so the refusal has to come
    // before any call through it.
    EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, reinterpret_cast<IUnknown*>(8), CLSCTX_INPROC_SERVER,
                               IID_IUnknown, unknown.outVoid()),
              CLASS_E_NOAGGREGATION);
    // An interface ID stands in as a class ID that nothing has registered.
    EXPECT_EQ(CoCreateInstance(IID_IPin, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, unknown.outVoid()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(unknown);
    Ref<IAMMultiMediaStream> graph = newGraph();
    Ref<IMultiMediaStream> base;
    EXPECT_EQ(graph->QueryInterface(IID_IMultiMediaStream, base.outVoid()), S_OK);
    EXPECT_EQ(graph->QueryInterface(IID_IUnknown, unknown.outVoid()), S_OK);
    Ref<IPin> notThere;
    EXPECT_EQ(graph->QueryInterface(IID_IPin, notThere.outVoid()), E_NOINTERFACE);
    // An audio stream as the first call of a graph without Initialize; the same purpose twice.
    EXPECT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
    EXPECT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), MS_E_PURPOSEID);
    STREAM_TIME t = 0;
    // The graph has a stream but no file yet, so there is no duration to give.
    EXPECT_EQ(graph->GetDuration(&t), MS_E_NOTINIT);
}

TEST_F(GraphTest, SurfacesAreOnlyOffScreen24BitRgb)
{
    Ref<IDirectDraw> dd;
    ASSERT_EQ(DirectDrawCreate(nullptr, dd.out(), nullptr), DD_OK);
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    // 161 pixels are 483 bytes, a multiple of neither 16 nor 64, so a pitch without padding would
    // show.
    desc.dwWidth = 161;
    desc.dwHeight = 3;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 24;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    Ref<IDirectDrawSurface> surface;
    // The description is already valid, as its success further down proves; only the missing
    // cooperative level causes this refusal.
    EXPECT_EQ(dd->CreateSurface(&desc, surface.out(), nullptr), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC bgr = desc;
    // Exchanging the red and blue masks leaves 24 bits per pixel but reverses the byte order, so
    // the masks must be checked as well as the depth.
    std::swap(bgr.ddpfPixelFormat.dwRBitMask, bgr.ddpfPixelFormat.dwBBitMask);
    EXPECT_EQ(dd->CreateSurface(&bgr, surface.out(), nullptr), DDERR_INVALIDPIXELFORMAT);
    DDSURFACEDESC rgb32 = desc;
    rgb32.ddpfPixelFormat.dwRGBBitCount = 32;
    EXPECT_EQ(dd->CreateSurface(&rgb32, surface.out(), nullptr), DDERR_INVALIDPIXELFORMAT);
    ASSERT_EQ(dd->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(locked.lPitch, 576);  // 161 rounded up to 176 pixels, 528 bytes rounded up to 64
    EXPECT_EQ(locked.dwWidth, 161u);
    EXPECT_EQ(locked.dwHeight, 3u);
    EXPECT_NE(locked.lpSurface, nullptr);
    // A refused second lock must leave the first in force, since the unlock after it still has to
    // succeed.
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(locked.lpSurface), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_NOTLOCKED);
}

}  // namespace
}  // namespace platform_testing
