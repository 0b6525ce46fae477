// What the sources need to know about a file's video and audio streams before they read, learned
// once per file (FileFacts) from a demuxer that has searched the stream info.
//
// Video: the best video stream FFmpeg has a decoder for (av_find_best_stream, which weighs what
// the search saw), its size and time base, its keyframe table (FrameTable) and, when it is
// palettized, its colour tables (PaletteTimeline).
// Audio: the first audio stream with a rate, channels and a decoder; its route (audio_route.h) and
// its length in delivered sample frames (audio_length.h), counted from where the demuxer stands
// (its first packet) with every other stream discarded while counting.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/audio/audio_route.h"
#include "engine/av/ffmpeg_util.h"
#include "engine/video/frame_table.h"
#include "engine/file/stream_info.h"

namespace platform_impl {

struct VideoFacts {
    int stream = -1;
    const AVCodec* codec = nullptr;
    bool intra = false;  // every picture decodes on its own
    int width = 0, height = 0;
    AVRational timeBase{1, 25};
    FrameTable table;
    bool palettized = false;   // the format block has a colour table
    PaletteTimeline palettes;  // then the tables in force over the stream
};

struct AudioFacts {
    int stream = -1;
    const AVCodec* codec = nullptr;
    AudioRoute route;
    std::int64_t frameCount = 0;
};

// Chooses the video stream of demuxer (searched). VFW_E_NOT_CONNECTED when there is none to decode.
HRESULT chooseVideoStream(AVFormatContext* demuxer, VideoFacts& out) noexcept;

// Chooses the audio stream from what the search found. VFW_E_NOT_CONNECTED when there is none.
HRESULT chooseAudioStream(const StreamInfo& info, AudioFacts& out) noexcept;

// A demuxer on the same file standing at its first packet (for rewinds that cannot seek there).
using Reopen = std::function<HRESULT(FormatContextPtr& out)>;

// Counts facts.frameCount with demuxer at the stream's first packet, as the source will read it;
// leaves demuxer anywhere and its streams' discard flags as they were.
HRESULT countAudioLength(AVFormatContext* demuxer, const Reopen& reopen, AudioFacts& facts) noexcept;

}  // namespace platform_impl
