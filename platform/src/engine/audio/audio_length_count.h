// The length of an audio stream in delivered sample frames (audio_length.h), counted from where
// the demuxer stands (the stream's first packet) with every other stream discarded while counting,
// as the source will read it.
#pragma once

#include <functional>

#include "engine/audio/audio_facts.h"
#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

// A demuxer on the same file standing at its first packet (for rewinds that cannot seek there).
using Reopen = std::function<HRESULT(FormatContextPtr& out)>;

// Counts facts.frameCount with demuxer at the stream's first packet, as the source will read it;
// leaves demuxer anywhere and its streams' discard flags as they were.
HRESULT countAudioLength(AVFormatContext* demuxer, const Reopen& reopen, AudioFacts& facts) noexcept;

}  // namespace platform_impl
