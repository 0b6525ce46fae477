// What the video sources of a file need to know about its video stream before they read, learned
// once per file by this room's learner and kept by the file's facts (FileFacts).
//
// The stream is the best video stream FFmpeg has a decoder for (av_find_best_stream, which weighs
// what the stream info search saw); the facts are its size and time base, its keyframe table
// (FrameTable) and, when it is palettized, its colour tables (PaletteTimeline).
#pragma once

#include "engine/av/ffmpeg_util.h"
#include "engine/av/palette.h"
#include "engine/file/file_facts.h"
#include "engine/video/frame_table.h"

namespace platform_impl {

struct VideoFacts final : StreamFacts {
    int stream = -1;
    const AVCodec* codec = nullptr;
    bool intra = false;  // every picture decodes on its own
    int width = 0, height = 0;
    AVRational timeBase{1, 25};
    FrameTable table;
    bool palettized = false;   // the format block has a colour table
    PaletteTimeline palettes;  // then the tables in force over the stream
};

// The video facts of file, learned the first time, valid while file lives. As FileFacts::facts().
HRESULT videoFacts(FileFacts& file, const VideoFacts*& out) noexcept;

// Chooses the video stream of demuxer (searched). VFW_E_NOT_CONNECTED when there is none to decode.
HRESULT chooseVideoStream(AVFormatContext* demuxer, VideoFacts& out) noexcept;

}  // namespace platform_impl
