// Test seams of the platform stand-in. Used only by tests; the importer never includes this.
// libhalvorn-platform.so exports them beside the Windows names, and nothing else of its own: a
// program that runs the plug-in in its process acts through them on the one file registry, fault
// list and object count that the plug-in's calls reach.
//
// - ScopedClassFactory replaces what CoCreateInstance returns for one CLSID while it lives, so a
//   test can hand GoogleMock objects to the importer. Overrides nest; the newest wins.
// - ScopedDirectDrawFactory does the same for DirectDrawCreate.
// - liveObjectCount() counts every COM object the stand-in has created and not yet destroyed
//   (graphs, streams, samples, surfaces, DirectDraw, audio data, pins, enumerators, filters), so
//   a test can end by checking that nothing leaked.
// - ScopedFault makes the named operation fail with the given status, for every call while it
//   lives or at a given rate (0..1, deterministic per seed), for fault-injection tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/amstream.h"

// A standard attribute: GCC accepts it after [[nodiscard]] in a class head, unlike __attribute__.
#define PLATFORM_TEST_API [[gnu::visibility("default")]]

namespace platform_test {

using ClassFactory = std::function<HRESULT(REFIID riid, void** ppv)>;
using DirectDrawFactory = std::function<HRESULT(GUID* lpGUID, IDirectDraw** lplpDD, IUnknown* pUnkOuter)>;

class [[nodiscard]] PLATFORM_TEST_API ScopedClassFactory {
public:
    ScopedClassFactory(REFCLSID clsid, ClassFactory factory);
    ~ScopedClassFactory();
    ScopedClassFactory(const ScopedClassFactory&) = delete;
    ScopedClassFactory& operator=(const ScopedClassFactory&) = delete;

private:
    std::uint64_t id_;
};

class [[nodiscard]] PLATFORM_TEST_API ScopedDirectDrawFactory {
public:
    explicit ScopedDirectDrawFactory(DirectDrawFactory factory);
    ~ScopedDirectDrawFactory();
    ScopedDirectDrawFactory(const ScopedDirectDrawFactory&) = delete;
    ScopedDirectDrawFactory& operator=(const ScopedDirectDrawFactory&) = delete;

private:
    std::uint64_t id_;
};

// Operations that can be made to fail, by the method that fails.
enum class Fault {
    openFile,       // IAMMultiMediaStream::OpenFile
    getDuration,    // IMultiMediaStream::GetDuration
    seek,           // IMultiMediaStream::Seek
    update,         // IStreamSample::Update, of video and audio samples alike
    videoUpdate,    // IStreamSample::Update of a video sample
    audioUpdate,    // IStreamSample::Update of an audio sample
    lock,           // IDirectDrawSurface::Lock
    createSurface,  // IDirectDraw::CreateSurface
    createSample,   // IDirectDrawMediaStream::CreateSample, IAudioMediaStream::CreateSample
};

class [[nodiscard]] PLATFORM_TEST_API ScopedFault {
public:
    ScopedFault(Fault operation, HRESULT status, double rate = 1.0, std::uint64_t seed = 1);
    ~ScopedFault();
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;

private:
    std::uint64_t id_;
};

// COM objects created by the stand-in and not yet destroyed.
PLATFORM_TEST_API long liveObjectCount();

// The frame cache's budget for the process, in bytes, while it lives, in place of
// HALVORN_FRAME_CACHE_MB (a file's share of it is fixed when it opens); 0 turns the cache off.
// Overrides nest; the newest wins.
class [[nodiscard]] PLATFORM_TEST_API ScopedFrameCacheBudget {
public:
    explicit ScopedFrameCacheBudget(std::size_t bytes);
    ~ScopedFrameCacheBudget();
    ScopedFrameCacheBudget(const ScopedFrameCacheBudget&) = delete;
    ScopedFrameCacheBudget& operator=(const ScopedFrameCacheBudget&) = delete;

private:
    long long previous_;
};

// The read-ahead queues' budget for the process, in bytes, while it lives, in place of
// HALVORN_DECODE_AHEAD_MB. Overrides nest; the newest wins.
class [[nodiscard]] PLATFORM_TEST_API ScopedDecodeAheadBudget {
public:
    explicit ScopedDecodeAheadBudget(std::size_t bytes);
    ~ScopedDecodeAheadBudget();
    ScopedDecodeAheadBudget(const ScopedDecodeAheadBudget&) = delete;
    ScopedDecodeAheadBudget& operator=(const ScopedDecodeAheadBudget&) = delete;

private:
    long long previous_;
};

// What the process's video sources hold now: the bytes of the read-ahead budget taken, of the
// pictures in the frame cache, and of the picture buffers mapped (out with a picture or kept);
// and the sources holding their decoders (read since they last released them at rest).
PLATFORM_TEST_API std::size_t decodeAheadBytes();
PLATFORM_TEST_API std::size_t frameCacheBytes();
PLATFORM_TEST_API std::size_t pictureBufferBytes();
PLATFORM_TEST_API long videoSourcesHoldingDecoders();

// Pictures the video sources' decoders have given out in this process.
PLATFORM_TEST_API long decodedPictureCount();

// Demuxer seeks the video sources have made in this process, so a test can show that a run of
// consecutive frames is decoded without one.
PLATFORM_TEST_API long demuxerSeekCount();
// How long a video source asked for nothing waits before it frees its decoders, for video sources
// opened while it lives. Overrides nest; the newest wins.
class [[nodiscard]] PLATFORM_TEST_API ScopedVideoRestDelay {
public:
    explicit ScopedVideoRestDelay(long milliseconds);
    ~ScopedVideoRestDelay();
    ScopedVideoRestDelay(const ScopedVideoRestDelay&) = delete;
    ScopedVideoRestDelay& operator=(const ScopedVideoRestDelay&) = delete;

private:
    long previous_;
};

// Containers opened (avformat_open_input), stream info searches (avformat_find_stream_info) and
// keyframe tables built by the platform in this process, so a test can show what one open costs.
PLATFORM_TEST_API long containerOpenCount();
PLATFORM_TEST_API long streamInfoSearchCount();
PLATFORM_TEST_API long frameTableBuildCount();

}  // namespace platform_test
