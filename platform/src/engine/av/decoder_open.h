// Where every decoder of the platform is opened: the stream's parameters, the time base of its
// packets and the threads it may use, set the same way for the video and audio sources, the
// side-by-side workers and the length counter.
#pragma once

#include <functional>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

struct DecoderThreads {
    int count = 1;  // 0: as many as libavcodec chooses (one per core)
    int type = FF_THREAD_FRAME | FF_THREAD_SLICE;  // libavcodec's default
};

// A decoder of codec for a stream of parameters whose packets count in packetTimeBase, into out.
// prepare, when given, sees the decoder before it opens (to hand it a buffer pool). Where the open
// fails with threads to start, it is tried again with half as many, down to one: libavcodec fails
// it when one of its threads cannot start (a per-user thread limit), and fewer threads cost speed,
// not the picture. E_OUTOFMEMORY; notOpened (or the status of statusFromAverror) when it cannot be
// opened for the stream.
HRESULT openDecoder(const AVCodec& codec, const AVCodecParameters& parameters, AVRational packetTimeBase,
                    DecoderThreads threads, HRESULT notOpened, CodecContextPtr& out,
                    const std::function<void(AVCodecContext&)>& prepare = {}) noexcept;

}  // namespace platform_impl
