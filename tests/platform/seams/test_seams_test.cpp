// The seams the importer's tests stand on: class and DirectDraw overrides (nesting, newest wins),
// faults always or at a deterministic rate, and the live-object count.
#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

// The inherited TearDown expects no live platform object, so every Ref and VideoGraph must be gone
// by the end of its test body.
class TestSeamsTest : public PlatformTest {};

// Returns only the status: the local Ref releases a created graph on return, so repeated calls
// leave nothing alive. An override that fails sets the pointer to null, and the Ref then has
// nothing to release.
HRESULT createGraph()
{
    Ref<IAMMultiMediaStream> graph;
    return CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                            graph.outVoid());
}

TEST_F(TestSeamsTest, OverridesNestAndTheNewestWins)
{
    EXPECT_EQ(createGraph(), S_OK);
    {
        platform_test::ScopedClassFactory outer(CLSID_AMMultiMediaStream, [](REFIID, void** ppv) {
            *ppv = nullptr;
            return E_ACCESSDENIED;
        });
        EXPECT_EQ(createGraph(), E_ACCESSDENIED);
        {
            platform_test::ScopedClassFactory inner(CLSID_AMMultiMediaStream, [](REFIID, void** ppv) {
                *ppv = nullptr;
                return E_ABORT;
            });
            EXPECT_EQ(createGraph(), E_ABORT);
            // Other classes keep their own factory.
            Ref<IAudioData> data;
            EXPECT_EQ(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData, data.outVoid()),
                      S_OK);
        }
        // The inner override ended with its block, so the outer one answers again, not the
        // platform's own factory.
        EXPECT_EQ(createGraph(), E_ACCESSDENIED);
    }
    EXPECT_EQ(createGraph(), S_OK);

    {
        platform_test::ScopedDirectDrawFactory dd([](GUID*, IDirectDraw** out, IUnknown*) {
            *out = nullptr;
            return DDERR_GENERIC;
        });
        Ref<IDirectDraw> directDraw;
        EXPECT_EQ(DirectDrawCreate(nullptr, directDraw.out(), nullptr), DDERR_GENERIC);
    }
    Ref<IDirectDraw> directDraw;
    EXPECT_EQ(DirectDrawCreate(nullptr, directDraw.out(), nullptr), DD_OK);
}

TEST_F(TestSeamsTest, FaultsFailTheNamedOperationAlwaysOrAtADeterministicRate)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 10;
    const std::string path = avigen::clipPath(options);
    {
        // VideoGraph::open returns as soon as OpenFile fails, so the armed code comes back
        // unchanged and no stream, surface or sample is built.
        platform_test::ScopedFault fault(platform_test::Fault::openFile, E_OUTOFMEMORY);
        VideoGraph v;
        EXPECT_EQ(v.open(path), E_OUTOFMEMORY);
    }
    VideoGraph v;
    ASSERT_EQ(v.open(path), S_OK);
    // Records 40 updates as a string, 'x' for the injected E_FAIL and '.' for any other status,
    // since 40 updates run past the clip's 10 frames. The closing Seek rewinds for the next run;
    // it succeeds with the fault still armed because that names only videoUpdate.
    const auto pattern = [&](std::uint64_t seed) {
        platform_test::ScopedFault fault(platform_test::Fault::videoUpdate, E_FAIL, 0.5, seed);
        std::string failures;
        for (int i = 0; i < 40; ++i) failures += v.sample->Update(0, nullptr, nullptr, 0) == E_FAIL ? 'x' : '.';
        EXPECT_EQ(v.graph->Seek(0), S_OK);
        return failures;
    };
    const std::string first = pattern(7);
    EXPECT_EQ(pattern(7), first);
    EXPECT_NE(pattern(8), first);
    const auto failed = std::count(first.begin(), first.end(), 'x');
    // A rate of 0.5 over 40 updates gives about 20 failures; 6 to 34 pass. The fixed seed makes
    // the count the same on each run.
    EXPECT_GT(failed, 5);
    EXPECT_LT(failed, 35);
    {
        platform_test::ScopedFault seek(platform_test::Fault::seek, E_ABORT);
        EXPECT_EQ(v.graph->Seek(0), E_ABORT);
        platform_test::ScopedFault lock(platform_test::Fault::lock, DDERR_SURFACEBUSY);
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        EXPECT_EQ(v.surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    }
    EXPECT_EQ(v.graph->Seek(0), S_OK);
    // nextIndex locks the surface as well as updating the sample, so frame 0 here shows that both
    // faults ended with their block.
    EXPECT_EQ(v.nextIndex(), 0);
}

TEST_F(TestSeamsTest, EveryObjectCountsUntilItsLastRelease)
{
    const long before = platform_test::liveObjectCount();
    Ref<IAMMultiMediaStream> graph = newGraph();
    ASSERT_EQ(graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr), S_OK);
    Ref<IMediaStreamFilter> filter;
    ASSERT_EQ(graph->GetFilter(filter.out()), S_OK);
    Ref<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.out()), S_OK);
    EXPECT_EQ(platform_test::liveObjectCount() - before, 5);  // graph, stream, filter, pin, enumerator
    graph.reset();  // the filter keeps the stream, the enumerator its pin
    // Only the graph object itself has gone, 5 - 1 = 4.
    EXPECT_EQ(platform_test::liveObjectCount() - before, 4);
    pins.reset();
    filter.reset();
    EXPECT_EQ(platform_test::liveObjectCount(), before);
}

}  // namespace
}  // namespace platform_testing
