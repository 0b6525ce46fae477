// LocalRec: everything the plug-in knows about one open file. One record per open file and no
// other per-file state anywhere. The host's newHandle delivers it zero-filled, so every flag starts
// false, every pointer null and lastFrameIndex 0; the plug-in writes only tag before the first
// command runs. Every platform object a command creates is stored here at once, so a failure
// part-way leaves it for teardown (closeStreams).
#pragma once

#include <cstdint>

#include "importer/host/records.h"
#include "platform/amstream.h"
#include "platform/avi.h"

namespace halvorn {

struct AudioHandler;

constexpr std::uint32_t kLocalRecTag = 0x7461726E;  // 'tarn'

struct LocalRec {
    std::uint32_t tag;                          // 'tarn' while the block is a live record
    std::uint8_t hasVideo;
    IAMMultiMediaStream* videoMultiStream;      // the probe graph while probing, then the video graph
    IDirectDraw* directDraw;
    IDirectDrawSurface* surface;                // 24-bit RGB system-memory surface
    IMediaStream* videoMediaStream;
    IDirectDrawMediaStream* ddStream;
    RasterHandle frameRaster;                   // the converted BGRA frame (first frame request)
    IDirectDrawStreamSample* ddSample;          // bound to surface (first frame request)
    DDSURFACEDESC surfaceDesc;
    std::int64_t avgTimePerFrame;               // 100 ns units
    std::int64_t duration;                      // 100 ns units
    std::uint8_t hasAudio;
    IAMMultiMediaStream* audioMultiStream;
    IAudioStreamSample* audioSample;            // first audio read
    IMediaStream* audioMediaStream;
    IAudioMediaStream* audioStream;
    IAudioData* audioData;
    WAVEFORMATEX waveFormat;
    std::uint8_t streamsRunning;                // a graph opened the file: teardown stops graphs
    std::uint8_t isType2Avi;
    AVIStreamHeader aviHeader;
    std::uint32_t command;                      // the command being run
    void* commandData;                          // its argument record, borrowed from the caller
    std::int32_t commandResult;
    std::int32_t lastFrameIndex;
    AudioHandler* audioHandler;                 // owned; set only when hasAudio
};

}  // namespace halvorn
