/*
 * Turns FFmpeg's logging off once per process and maps its error codes to HRESULTs, where only
 * out-of-memory overrides the caller's fallback.
 */
#include "ffmpeg_util.h"

#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace platform_impl {

void quietFfmpegLog() noexcept
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

HRESULT statusFromAverror(int error, HRESULT fallback) noexcept
{
    return error == AVERROR(ENOMEM) ? E_OUTOFMEMORY : fallback;
}

}  // namespace platform_impl
