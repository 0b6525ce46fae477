// What avformat_find_stream_info found about a file's streams, kept so that a demuxer opened later
// on the same file can do without it.
//
// The search decodes a few packets of every stream and fills in what the header lacks: the codec
// parameters (pixel and sample formats, the decoder delay that has_b_frames becomes, field order,
// colour description, frame size, extradata a bitstream carries in band), the frame rates, start
// times and durations. apply() copies all of it into a demuxer opened without the search, so its
// sources see the same streams.
//
// What apply() cannot give such a demuxer is libavformat's own copy of each stream's codec
// context, which it fills once at open from the header: it guesses the timestamps of packets
// that carry none from the decoder delay there. Audio packets do not depend on it; video packets
// with B-frames do, so a video demuxer of its own still runs the search (FileFacts).
#pragma once

#include <memory>
#include <vector>

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

struct CodecParametersFreer {
    void operator()(AVCodecParameters* p) const noexcept { avcodec_parameters_free(&p); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFreer>;

class StreamInfo {
public:
    // Takes what demuxer's streams hold right after the search. E_OUTOFMEMORY.
    HRESULT take(const AVFormatContext& demuxer) noexcept;
    // Gives demuxer's streams what take() found. False when demuxer has other streams (the file
    // has changed) or memory runs out.
    bool apply(AVFormatContext& demuxer) const noexcept;

    const AVCodecParameters& parameters(int stream) const noexcept { return *at(stream).parameters; }
    AVRational timeBase(int stream) const noexcept { return at(stream).timeBase; }
    // The header's frame count (nb_frames).
    std::int64_t frames(int stream) const noexcept { return at(stream).frames; }
    int streamCount() const noexcept { return static_cast<int>(streams_.size()); }

private:
    struct Stream {
        CodecParametersPtr parameters;
        AVRational timeBase{0, 1};
        AVRational frameRate{0, 1};         // r_frame_rate
        AVRational averageFrameRate{0, 1};  // avg_frame_rate
        AVRational aspectRatio{0, 1};
        std::int64_t startTime = AV_NOPTS_VALUE;
        std::int64_t duration = AV_NOPTS_VALUE;
        std::int64_t frames = 0;
    };
    const Stream& at(int stream) const noexcept { return streams_[static_cast<std::size_t>(stream)]; }
    std::vector<Stream> streams_;
    std::int64_t startTime_ = AV_NOPTS_VALUE;
    std::int64_t duration_ = AV_NOPTS_VALUE;
    std::int64_t bitRate_ = 0;
};

}  // namespace platform_impl
