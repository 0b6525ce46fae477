/*
 * Small helpers around libav* calls: log silencing, seeking, stream selection, the first index
 * timestamp and the mapping of errors to statuses.
 */
#include "engine/av/ffmpeg_util.h"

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

int seekAtOrBefore(AVFormatContext* demuxer, int stream, std::int64_t ts) noexcept
{
    const int ret = av_seek_frame(demuxer, stream, ts, AVSEEK_FLAG_BACKWARD);
    if (ret >= 0) return ret;
    return av_seek_frame(demuxer, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
}

void keepOnlyStream(AVFormatContext* demuxer, int stream) noexcept
{
    // Nothing here sets discard back, so a demuxer narrowed to one stream cannot be switched to
    // another by a second call: both would then be discarded.
    for (unsigned i = 0; i < demuxer->nb_streams; ++i)
        if (static_cast<int>(i) != stream) demuxer->streams[i]->discard = AVDISCARD_ALL;
}

std::int64_t firstIndexTimestamp(AVStream* stream) noexcept
{
    // A first entry at 5 gives 5; one at -2 gives 0, as does an empty index.
    const AVIndexEntry* first = avformat_index_get_entries_count(stream) > 0 ? avformat_index_get_entry(stream, 0) : nullptr;
    return first != nullptr && first->timestamp > 0 ? first->timestamp : 0;
}

HRESULT statusFromAverror(int error, HRESULT fallback) noexcept
{
    if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    // EMFILE is the process's descriptor limit, ENFILE the system's.
    if (error == AVERROR(EMFILE) || error == AVERROR(ENFILE)) return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
    return fallback;
}

}  // namespace platform_impl
