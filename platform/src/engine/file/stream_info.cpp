/*
 * Copies stream parameters, rates and times out of one demuxer and writes them into another.
 * take() fills streams_ in the demuxer's order and apply() pairs them by index, so apply() is of
 * use only after a take() that returned S_OK.
 */
#include "engine/file/stream_info.h"

namespace platform_impl {

HRESULT StreamInfo::take(const AVFormatContext& demuxer) noexcept
{
    try {
        streams_.clear();
        streams_.reserve(demuxer.nb_streams);
        for (unsigned i = 0; i < demuxer.nb_streams; ++i) {
            const AVStream& st = *demuxer.streams[i];
            Stream s;
            s.parameters.reset(avcodec_parameters_alloc());
            if (!s.parameters || avcodec_parameters_copy(s.parameters.get(), st.codecpar) < 0) return E_OUTOFMEMORY;
            s.timeBase = st.time_base;
            s.frameRate = st.r_frame_rate;
            s.averageFrameRate = st.avg_frame_rate;
            s.aspectRatio = st.sample_aspect_ratio;
            s.startTime = st.start_time;
            s.duration = st.duration;
            // Kept for frames() only; apply() does not write it back.
            s.frames = st.nb_frames;
            streams_.push_back(std::move(s));
        }
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    startTime_ = demuxer.start_time;
    duration_ = demuxer.duration;
    bitRate_ = demuxer.bit_rate;
    return S_OK;
}

bool StreamInfo::apply(AVFormatContext& demuxer) const noexcept
{
    if (demuxer.nb_streams != streams_.size()) return false;
    for (unsigned i = 0; i < demuxer.nb_streams; ++i) {
        AVStream& st = *demuxer.streams[i];
        const Stream& s = streams_[i];
        // Start times and durations count in time base units: a start of 90000 is 1 s at 1/90000
        // but 90 s at 1/1000.
        if (av_cmp_q(st.time_base, s.timeBase) != 0) return false;
        // A false from here leaves the streams before this one already overwritten.
        if (avcodec_parameters_copy(st.codecpar, s.parameters.get()) < 0) return false;
        st.r_frame_rate = s.frameRate;
        st.avg_frame_rate = s.averageFrameRate;
        st.sample_aspect_ratio = s.aspectRatio;
        st.start_time = s.startTime;
        st.duration = s.duration;
    }
    demuxer.start_time = startTime_;
    demuxer.duration = duration_;
    demuxer.bit_rate = bitRate_;
    return true;
}

}  // namespace platform_impl
