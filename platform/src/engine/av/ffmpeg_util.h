// RAII owners for the libav* objects the sources keep, and the one-time quieting of FFmpeg's log.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

#include "platform/windows.h"

namespace platform_impl {

struct FormatContextCloser {
    // And its reader (file_reader.h).
    void operator()(AVFormatContext* p) const noexcept;
};
struct CodecContextFreer {
    void operator()(AVCodecContext* p) const noexcept { avcodec_free_context(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const noexcept { av_frame_free(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct BsfFreer {
    void operator()(AVBSFContext* p) const noexcept { av_bsf_free(&p); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using BsfPtr = std::unique_ptr<AVBSFContext, BsfFreer>;

// Silences FFmpeg's log for the whole process; the platform reports through statuses only.
void quietFfmpegLog() noexcept;

// Seeks stream to the last index entry at or before ts (in the stream's time base): the last one
// flagged as a keyframe, else any (audio whose index entries carry no keyframe flag). The libav*
// status of the last attempt.
int seekAtOrBefore(AVFormatContext* demuxer, int stream, std::int64_t ts) noexcept;

// Has demuxer read the packets of stream only: the others are discarded, so that their chunks are
// skipped unread.
void keepOnlyStream(AVFormatContext* demuxer, int stream) noexcept;

// The timestamp of the stream's first index entry (in its time base), 0 when it has none or one
// below 0. A header's dwStart puts it after 0.
std::int64_t firstIndexTimestamp(AVStream* stream) noexcept;

// The status for a failed libav* call: E_OUTOFMEMORY for ENOMEM, HRESULT_FROM_WIN32 of
// ERROR_TOO_MANY_OPEN_FILES for EMFILE and ENFILE (no descriptor left), otherwise fallback.
HRESULT statusFromAverror(int error, HRESULT fallback) noexcept;

}  // namespace platform_impl
