// Every COM method of the stand-in that allocates, with each of its allocations and thread starts
// failing in turn: it answers S_OK or a failure status (never an exception, which would end the
// process), and once everything is released no platform object is left.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/amstream.h"
#include "platform/test_seams.h"
#include "tests/platform/graph_fixture.h"
#include "tests/support/avigen.h"
#include "tests/sweep/alloc_fail.h"
#include "tests/sweep/child_process.h"

namespace {

using platform_testing::Ref;

// An open graph of a small clip with what the importer makes of it, built before the failures are
// armed; spare fields take what a method under test makes.
struct Objects {
    // C++ destroys members in reverse order of declaration, so the pin and its enumerators go
    // before the filter, the samples before the streams they came from, and directDraw last.
    Ref<IDirectDraw> directDraw;
    Ref<IAMMultiMediaStream> graph, spareGraph;
    Ref<IDirectDrawMediaStream> video;
    Ref<IAudioMediaStream> audio;
    Ref<IDirectDrawSurface> surface, spareSurface;
    Ref<IAudioData> audioData, spareAudioData;
    Ref<IDirectDrawStreamSample> videoSample, spareVideoSample;
    Ref<IAudioStreamSample> audioSample, spareAudioSample;
    Ref<IMediaStreamFilter> filter;
    Ref<IEnumPins> pins, sparePins;
    Ref<IPin> pin;
    // Kept as UTF-16 here because the OpenFile entry passes it again while a failure is armed;
    // converting it there would add the test's own allocations to the count.
    std::u16string path;
    DDSURFACEDESC format{};
};

// Each chain of || stops at the first failure, so no later call uses an interface that was not
// obtained. What was made by then stays in o and goes with it.
bool build(Objects& o, const std::string& path)
{
    o.path = platform_testing::utf16(path);
    if (FAILED(DirectDrawCreate(nullptr, o.directDraw.out(), nullptr)) ||
        FAILED(o.directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
        return false;
    if (FAILED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                o.graph.outVoid())) ||
        FAILED(o.graph->Initialize(STREAMTYPE_READ, 0, nullptr)) ||
        FAILED(o.graph->AddMediaStream(o.directDraw.get(), &MSPID_PrimaryVideo, 0, nullptr)) ||
        FAILED(o.graph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr)) ||
        FAILED(o.graph->OpenFile(reinterpret_cast<LPCWSTR>(o.path.c_str()), AMMSF_NOCLOCK | AMMSF_RUN)))
        return false;
    Ref<IMediaStream> stream;
    if (FAILED(o.graph->GetMediaStream(MSPID_PrimaryVideo, stream.out())) ||
        FAILED(stream->QueryInterface(IID_IDirectDrawMediaStream, o.video.outVoid())))
        return false;
    if (FAILED(o.graph->GetMediaStream(MSPID_PrimaryAudio, stream.out())) ||
        FAILED(stream->QueryInterface(IID_IAudioMediaStream, o.audio.outVoid())))
        return false;
    // DirectDraw structures carry their own size, which the caller fills in before handing them
    // over. The CreateSurface entry uses the completed format again.
    o.format.dwSize = sizeof o.format;
    if (FAILED(o.video->GetFormat(&o.format, nullptr, nullptr, nullptr)) ||
        FAILED(o.directDraw->CreateSurface(&o.format, o.surface.out(), nullptr)) ||
        FAILED(o.video->CreateSample(o.surface.get(), nullptr, 0, o.videoSample.out())))
        return false;
    // With a null pointer SetBuffer makes the object provide the memory itself. The SetBuffer
    // entry later asks for 65536 bytes, four times this size, on the same object.
    WAVEFORMATEX wave{};
    if (FAILED(o.audio->GetFormat(&wave)) ||
        FAILED(CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData,
                                o.audioData.outVoid())) ||
        FAILED(o.audioData->SetFormat(&wave)) || FAILED(o.audioData->SetBuffer(16384, nullptr, 0)) ||
        FAILED(o.audio->CreateSample(o.audioData.get(), 0, o.audioSample.out())))
        return false;
    // Next answers S_FALSE when it has fewer pins than asked for, and that counts as success for
    // FAILED, hence the comparison with S_OK.
    if (FAILED(o.graph->GetFilter(o.filter.out())) || FAILED(o.filter->EnumPins(o.pins.out())) ||
        o.pins->Next(1, o.pin.out(), nullptr) != S_OK)
        return false;
    // This graph gets its streams but no file, so that opening one is left to the OpenFile entry.
    return SUCCEEDED(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                      o.spareGraph.outVoid())) &&
           SUCCEEDED(o.spareGraph->AddMediaStream(o.directDraw.get(), &MSPID_PrimaryVideo, 0, nullptr)) &&
           SUCCEEDED(o.spareGraph->AddMediaStream(nullptr, &MSPID_PrimaryAudio, 0, nullptr));
}

struct Method {
    // Also the last part of the googletest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<HRESULT(Objects&)> call;
};
// googletest finds this by argument-dependent lookup when it prints a parameter; without it the
// output would be the raw bytes of the struct.
void PrintTo(const Method& method, std::ostream* out) { *out << method.name; }

// The caller owns the format block of a media type it is given. The call in the first argument has
// finished before this body runs, and type is a reference, so pbFormat is the value that call
// left.
HRESULT freedType(HRESULT hr, AM_MEDIA_TYPE& type)
{
    if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
    return hr;
}

// Everything inside a lambda runs with the failure armed, its own set-up included. What a method
// needs beforehand belongs in build.
const Method kMethods[] = {
    {"CoCreateInstanceGraph",
     [](Objects& o) {
         return CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                 o.spareGraph.outVoid());
     }},
    {"CoCreateInstanceAudioData",
     [](Objects& o) {
         return CoCreateInstance(CLSID_AMAudioData, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioData,
                                 o.spareAudioData.outVoid());
     }},
    {"DirectDrawCreate",
     [](Objects&) {
         // A local reference ends inside the lambda, so here the release also runs while the
         // failure is still armed.
         Ref<IDirectDraw> directDraw;
         return DirectDrawCreate(nullptr, directDraw.out(), nullptr);
     }},
    {"CreateSurface", [](Objects& o) { return o.directDraw->CreateSurface(&o.format, o.spareSurface.out(), nullptr); }},
    {"AddMediaStream",
     [](Objects& o) {
         // The creation can be what fails, so its status is dropped and a null graph is reported
         // as E_OUTOFMEMORY, which the test counts as a failed call.
         Ref<IAMMultiMediaStream> graph;
         CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream, graph.outVoid());
         return graph ? graph->AddMediaStream(o.directDraw.get(), &MSPID_PrimaryVideo, 0, nullptr) : E_OUTOFMEMORY;
     }},
    {"OpenFile",
     [](Objects& o) { return o.spareGraph->OpenFile(reinterpret_cast<LPCWSTR>(o.path.c_str()), AMMSF_NOCLOCK | AMMSF_RUN); }},
    {"GetFilter",
     [](Objects& o) {
         Ref<IMediaStreamFilter> filter;
         return o.graph->GetFilter(filter.out());
     }},
    {"EnumPins", [](Objects& o) { return o.filter->EnumPins(o.sparePins.out()); }},
    {"EnumPinsClone", [](Objects& o) { return o.pins->Clone(o.sparePins.out()); }},
    {"ConnectionMediaType",
     [](Objects& o) {
         AM_MEDIA_TYPE type{};
         return freedType(o.pin->ConnectionMediaType(&type), type);
     }},
    {"VideoCreateSample",
     [](Objects& o) { return o.video->CreateSample(o.surface.get(), nullptr, 0, o.spareVideoSample.out()); }},
    {"Seek", [](Objects& o) { return o.graph->Seek(4 * 400000); }},
    {"VideoUpdate", [](Objects& o) { return o.videoSample->Update(0, nullptr, nullptr, 0); }},
    {"AudioCreateSample",
     [](Objects& o) { return o.audio->CreateSample(o.audioData.get(), 0, o.spareAudioSample.out()); }},
    {"AudioUpdate", [](Objects& o) { return o.audioSample->Update(0, nullptr, nullptr, 0); }},
    {"SetBuffer", [](Objects& o) { return o.audioData->SetBuffer(65536, nullptr, 0); }},
};

// Crosses the pipe from child to parent as raw bytes, so it must stay trivially copyable: no
// strings, pointers or references.
struct Outcome {
    bool built = false;
    // False when the call finished before its n-th allocation, which tells the loop that it has
    // tried them all.
    bool reached = false;
    HRESULT status = S_OK;
    long live = 0;
};

class ComMethodFailures : public testing::TestWithParam<Method> {};

// A call with three allocations takes four rounds: n = 1 to 3 fail one each, and n = 4 is never
// reached, must answer S_OK and ends the loop.
TEST_P(ComMethodFailures, AnswerAStatusAndLeaveNothingAlive)
{
    if (!alloc_fail::available()) GTEST_SKIP() << "no allocation interposer under the sanitizers";
    avigen::ClipOptions clip;
    clip.video = avigen::Video::Mjpeg;
    clip.width = 96;
    clip.height = 64;
    clip.frames = 10;
    clip.audio = avigen::Audio::PcmS16;
    const std::string path = avigen::clipPath(clip);
    const Method& method = GetParam();
    long failures = 0;
    for (long n = 1;; ++n) {
        Outcome outcome;
        bool crashed, hung;
        // Each n starts from a fresh copy of the parent's memory, so damage from one failure can't
        // reach the next. Assertions made in the child would be lost with it, so it only returns
        // findings and the parent checks them.
        const bool answered = halvorn_test::inChild(outcome, std::chrono::seconds(20), crashed, hung, [&] {
            Outcome result;
            {
                // The inner block ends before the count below, since objects still held here would
                // be counted as alive.
                Objects objects;
                result.built = build(objects, path);
                if (!result.built) return result;
                // Armed after build and disarmed before the block closes, so n counts only the
                // method's allocations and the final releases run without a failure.
                alloc_fail::arm(n);
                result.status = method.call(objects);
                result.reached = alloc_fail::disarm();
            }
            result.live = platform_test::liveObjectCount();
            return result;
        });
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + method.name);
        // Checked first, because without an answer outcome is not a complete result. A crash or
        // hang ends the test at this n, while a wrong live count lets the loop go on.
        ASSERT_TRUE(answered) << (hung ? "hung" : "crashed");
        ASSERT_TRUE(outcome.built);
        EXPECT_EQ(outcome.live, 0);
        if (!outcome.reached) {
            EXPECT_EQ(outcome.status, S_OK) << "unfailed";
            break;
        }
        // Can stay below the number of allocations, as a method may do without one and still
        // succeed: if two of five are tolerated, this ends at 3. It is printed, not checked.
        if (FAILED(outcome.status)) ++failures;
    }
    std::printf("%s: %ld of its allocations failed the call\n", method.name, failures);
}

INSTANTIATE_TEST_SUITE_P(Methods, ComMethodFailures, testing::ValuesIn(kMethods),
                         [](const testing::TestParamInfo<Method>& info) { return std::string(info.param.name); });

}  // namespace
