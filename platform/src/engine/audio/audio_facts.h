// What the audio sources of a file need to know about its audio stream before they read, learned
// once per file by this room's learner and kept by the file's facts (FileFacts).
//
// The stream is the first audio stream with a rate, channels and a decoder; the facts are its
// route (audio_route.h) and its length in delivered sample frames (audio_length_count.h).
#pragma once

#include <cstdint>

#include "engine/audio/audio_route.h"
#include "engine/av/ffmpeg_util.h"
#include "engine/file/file_facts.h"
#include "engine/file/stream_info.h"

namespace platform_impl {

struct AudioFacts final : StreamFacts {
    int stream = -1;
    const AVCodec* codec = nullptr;
    AudioRoute route;
    std::int64_t frameCount = 0;
};

// The audio facts of file, learned the first time, valid while file lives. As FileFacts::facts(),
// and VFW_E_INVALID_FILE_FORMAT also when the stream info search failed.
HRESULT audioFacts(FileFacts& file, const AudioFacts*& out) noexcept;

// Chooses the audio stream from what the search found. VFW_E_NOT_CONNECTED when there is none.
HRESULT chooseAudioStream(const StreamInfo& info, AudioFacts& out) noexcept;

}  // namespace platform_impl
