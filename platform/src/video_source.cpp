/*
 * Serves numbered pictures from an AVI video stream, decoding forward where it can and seeking
 * where it must. render() asks pictureFor() to bring the picture for slot n into shown_, then
 * converts it. ahead_ holds a decoded picture that lies beyond the slot last asked for, and the
 * two indices tell which slots shown_ stands for. Counts of packets and pictures since the last
 * seek reveal pictures the decoder dropped for want of references, in which case the search
 * restarts further back. The state is not locked here, so calls on one source must not overlap.
 */
#include "video_source.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "platform/dshow.h"
#include "platform/test_seams.h"

namespace {
std::atomic<long> gDemuxerSeeks{0};
// Seeks again before the landing point at most this often, then starts from the file's head.
constexpr int kSeekRetries = 8;
// REFERENCE_TIME counts units of 100 ns.
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// The number of a picture whose place in the stream is unknown.
constexpr std::int64_t kUnknownIndex = -1;
}  // namespace

namespace platform_test {
long demuxerSeekCount() { return gDemuxerSeeks.load(); }
}  // namespace platform_test

namespace platform_impl {

// Fills out as its very last step; on failure out is empty and the local owner releases whatever
// had been opened.
HRESULT VideoSource::open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept
{
    quietFfmpegLog();
    out.reset();
    std::unique_ptr<VideoSource> source(new (std::nothrow) VideoSource);
    if (!source) return E_OUTOFMEMORY;

    AVFormatContext* raw = nullptr;
    // Naming the AVI demuxer keeps libavformat from probing for other containers.
    int ret = avformat_open_input(&raw, utf8Path.c_str(), av_find_input_format("avi"), nullptr);
    if (ret < 0) return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);
    source->format_.reset(raw);
    ret = avformat_find_stream_info(raw, nullptr);
    // Other failures are let through, since the checks below decide whether the stream is usable.
    if (ret == AVERROR(ENOMEM)) return E_OUTOFMEMORY;

    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return VFW_E_NOT_CONNECTED;
    AVStream* st = raw->streams[stream];
    // The time conversions divide by both halves of the time base, so neither may be zero or
    // negative.
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return VFW_E_NOT_CONNECTED;
    source->stream_ = stream;
    source->width_ = st->codecpar->width;
    source->height_ = st->codecpar->height;
    source->timeBase_ = st->time_base;

    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) return E_OUTOFMEMORY;
    AVCodecContext* dec = decoder.get();
    if ((ret = avcodec_parameters_to_context(dec, st->codecpar)) < 0) return statusFromAverror(ret, VFW_E_NOT_CONNECTED);
    dec->pkt_timebase = st->time_base;
    // 0 lets libavcodec choose the number of threads.
    dec->thread_count = 0;
    if ((ret = avcodec_open2(dec, codec, nullptr)) < 0) return statusFromAverror(ret, VFW_E_NOT_CONNECTED);

    BsfPtr unpacker;
    // MPEG-4 in AVI may pack a B-frame into the same chunk as another picture; the filter splits
    // them so that one packet carries one picture.
    if (codec->id == AV_CODEC_ID_MPEG4) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
        AVBSFContext* bsf = nullptr;
        if (filter == nullptr || av_bsf_alloc(filter, &bsf) < 0) return E_OUTOFMEMORY;
        unpacker.reset(bsf);
        if ((ret = avcodec_parameters_copy(bsf->par_in, st->codecpar)) < 0) return statusFromAverror(ret, E_FAIL);
        bsf->time_base_in = st->time_base;
        if ((ret = av_bsf_init(bsf)) < 0) return statusFromAverror(ret, VFW_E_NOT_CONNECTED);
    }
    // The callback keeps a raw pointer, which stays valid when ownership moves to out because the
    // object itself does not move.
    VideoSource* self = source.get();
    if (const HRESULT hr = source->loop_.attach(raw, stream, std::move(decoder), std::move(unpacker),
                                                DecodeLoop::Refused::Fail,
                                                [self](const AVPacket& packet) { self->notePacket(packet); });
        FAILED(hr))
        return hr;

    if (const HRESULT hr = FrameTable::build(raw, stream, source->table_); FAILED(hr)) return hr;
    out = std::move(source);
    return S_OK;
}

// The time base is taken as the length of one frame: 1001/30000 gives 333667 units.
REFERENCE_TIME VideoSource::avgTimePerFrame() const noexcept
{
    return av_rescale_rnd(kUnitsPerSecond, timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::duration() const noexcept
{
    // Multiplies before rounding, so the error does not grow with length: 30 frames at 1001/30000
    // last 10010000 units, not 30 x 333667 = 10010010.
    return av_rescale_rnd(frameCount(), kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::frameStart(std::int64_t n) const noexcept
{
    // Rounds down, which frameAt() relies on: at 1001/30000 frame 1 starts at 333666, and
    // frameAt() gives 1 for that time and 0 for 333665.
    return av_rescale_rnd(n, kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_DOWN);
}

std::int64_t VideoSource::frameAt(REFERENCE_TIME t) const noexcept
{
    // frameStart(n) <= t  <=>  n x duration < t + 1, so n is the last index below
    // (t + 1) / duration: ceil((t + 1) / duration) - 1, exact in av_rescale_rnd's 128-bit product.
    if (t < 0) return 0;
    // Keeps t + 1 below from overflowing.
    if (t == std::numeric_limits<REFERENCE_TIME>::max()) --t;
    const std::int64_t next = av_rescale_rnd(t + 1, timeBase_.den, kUnitsPerSecond * timeBase_.num, AV_ROUND_UP);
    return next == INT64_MIN ? std::numeric_limits<std::int64_t>::max() : next - 1;  // INT64_MIN: beyond 64 bits
}

HRESULT VideoSource::render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept
{
    if (n < 0 || n >= frameCount()) return MS_S_ENDOFSTREAM;
    // Tests against S_OK rather than FAILED because MS_S_ENDOFSTREAM is a success code that comes
    // without a picture.
    if (const HRESULT hr = pictureFor(n); hr != S_OK) return hr;
    return converter_.convert(*shown_, width_, height_, dst, pitch);
}

// Tries the cheapest way first: the picture at hand, then a seek if decoding on would be wasteful
// or impossible, then decoding forward.
HRESULT VideoSource::pictureFor(std::int64_t n) noexcept
{
    if (covers(n)) return S_OK;
    if (needsSeek(n)) return seekTo(n, n);
    if (!decoderEnded_) {
        const HRESULT hr = decodeForwardTo(n);
        if (hr != S_OK || !endedShortAfterLoss(n)) return hr;
    }
    // The stream ended short of n after a seek that lost pictures: start further back.
    return seekTo(n, std::min(landingChunk_, n) - 1);
}

bool VideoSource::endedShortAfterLoss(std::int64_t n) const noexcept
{
    return decoderEnded_ && shownIndex_ < n && picturesLost();
}

// Fewer pictures than non-empty packets since a seek means some were dropped, as with 12 packets
// and 10 pictures. The decoder's delay causes the same gap in mid-stream, so callers test
// decoderEnded_ first. A landing on chunk 0 skipped no references and does not count as loss.
bool VideoSource::picturesLost() const noexcept
{
    return landingChunk_ > 0 && picturesSinceSeek_ < packetsSinceSeek_;
}

bool VideoSource::covers(std::int64_t n) const noexcept
{
    if (!shown_ || shownIndex_ > n) return false;
    if (shownIndex_ == n) return true;
    // Slots between the two pictures were dropped in the file and repeat the earlier one: with 10
    // shown and 13 ahead, 11 and 12 are covered and 13 is not.
    if (ahead_) return n < aheadIndex_;
    // Empty chunks at the end repeat the last picture, unless the decoder dropped pictures for
    // references a seek skipped (open GOPs): then the end is not known to be empty.
    return decoderEnded_ && !picturesLost();
}

bool VideoSource::needsSeek(std::int64_t n) const noexcept
{
    // The decoder runs forward only, so an earlier slot needs a seek.
    if (!shown_ || n < shownIndex_) return true;
    if (ahead_ && n >= aheadIndex_) return table_.keyframeAtOrBefore(n) > std::max(lastPacketChunk_, aheadIndex_) + 1;
    // Decoding on is cheaper until a keyframe lies beyond what the decoder has been fed.
    return table_.keyframeAtOrBefore(n) > lastPacketChunk_ + 1;
}

// Looks for slot n starting from the keyframe at or before target, and moves target back after a
// landing that proves too late or lossy. After kSeekRetries attempts it starts at chunk 0, where
// atHead holds and none of the retry branches can be taken, so the loop ends.
HRESULT VideoSource::seekTo(std::int64_t n, std::int64_t target) noexcept
{
    for (int attempt = 0;; ++attempt) {
        const std::int64_t keyframe = attempt < kSeekRetries ? table_.keyframeAtOrBefore(target) : 0;
        if (const HRESULT hr = seekDemuxer(keyframe); FAILED(hr)) return hr;
        FramePtr first;
        std::int64_t index = -1;
        const HRESULT hr = decodeNext(first, index);
        if (FAILED(hr)) return hr;
        const bool atHead = keyframe <= 0 || landingChunk_ == 0;
        // A picture of unknown number is the first one at the head of the stream. Elsewhere n + 1
        // marks it as too late, which sends the search further back.
        if (index == kUnknownIndex) lastNumber_ = index = atHead ? 0 : n + 1;
        if (hr == MS_S_ENDOFSTREAM) {
            if (atHead) return E_FAIL;  // not one picture in the whole stream
            target = keyframe - 1;
            continue;
        }
        if (index > n && !atHead) {
            // Landed after the target (B-frames before an I-frame): go back before the landing.
            target = std::min(keyframe, landingChunk_ >= 0 ? landingChunk_ : keyframe) - 1;
            continue;
        }
        if (index > n) {
            // Slots before the first picture of the stream show that picture.
            shown_ = std::move(first);
            shownIndex_ = n;
            return S_OK;
        }
        // Queued as ahead_ so that decodeForwardTo() handles the first picture exactly like those
        // that follow.
        ahead_ = std::move(first);
        aheadIndex_ = index;
        const HRESULT forward = decodeForwardTo(n);
        // The stream ran out before n with pictures missing, so the last one shown may not be the
        // right one; an earlier start may supply the lost references.
        if (forward == S_OK && endedShortAfterLoss(n) && !atHead) {
            target = std::min(keyframe, landingChunk_) - 1;
            continue;
        }
        return forward;
    }
}

HRESULT VideoSource::seekDemuxer(std::int64_t chunk) noexcept
{
    gDemuxerSeeks.fetch_add(1, std::memory_order_relaxed);
    // Chunk numbers serve as timestamps here, one per time base unit. The second try also accepts
    // a position not marked as a keyframe.
    if (av_seek_frame(format_.get(), stream_, chunk, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(format_.get(), stream_, chunk, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return E_FAIL;
    // The decode loop and the pictures belong to the old position and must go before anything is
    // read from the new one.
    loop_.restart();
    shown_.reset();
    ahead_.reset();
    shownIndex_ = aheadIndex_ = -1;
    decoderEnded_ = false;
    lastNumber_ = -1;
    // As if the chunk before had just been fed, which gives needsSeek() a valid position until a
    // packet with a dts arrives.
    lastPacketChunk_ = chunk - 1;
    landingChunk_ = -1;
    packetsSinceSeek_ = picturesSinceSeek_ = 0;
    return S_OK;
}

// Decodes until shown_ is the picture for slot n, consuming ahead_ before asking the decoder for
// more. At the end of the stream it keeps the last picture and returns S_OK; callers use
// endedShortAfterLoss() to tell whether that picture can stand for n.
HRESULT VideoSource::decodeForwardTo(std::int64_t n) noexcept
{
    for (;;) {
        FramePtr frame;
        std::int64_t index = -1;
        if (ahead_) {
            frame = std::move(ahead_);
            index = aheadIndex_;
        } else {
            const HRESULT hr = decodeNext(frame, index);
            if (hr == MS_S_ENDOFSTREAM) return shown_ ? S_OK : hr;
            if (FAILED(hr)) return hr;
        }
        if (index > n) {
            // The decoder will not deliver this picture again, so it is kept for a later slot.
            ahead_ = std::move(frame);
            aheadIndex_ = index;
            if (shown_) return S_OK;  // n is a dropped slot: the picture before it stays
            // The clone refers to the same picture data, so ahead_ keeps its picture as well.
            shown_.reset(av_frame_clone(ahead_.get()));
            shownIndex_ = n;
            return shown_ ? S_OK : E_OUTOFMEMORY;
        }
        shown_ = std::move(frame);
        shownIndex_ = index;
        if (index == n) return S_OK;
    }
}

HRESULT VideoSource::decodeNext(FramePtr& frame, std::int64_t& index) noexcept
{
    frame.reset(av_frame_alloc());
    if (!frame) return E_OUTOFMEMORY;
    const HRESULT hr = loop_.receive(frame.get());
    // Recorded here for covers() and pictureFor(); a successful seekDemuxer() clears it.
    if (hr == MS_S_ENDOFSTREAM) decoderEnded_ = true;
    if (hr != S_OK) return hr;
    ++picturesSinceSeek_;
    index = numberOf(*frame);
    return S_OK;
}

std::int64_t VideoSource::numberOf(const AVFrame& frame) noexcept
{
    std::int64_t index;
    // AVI timestamps follow decoding order, so a picture comes out has_b_frames late: with a delay
    // of 1, timestamp 6 is picture 5. Without a timestamp, numbering carries on from the last
    // picture.
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        index = frame.best_effort_timestamp - loop_.decoder()->has_b_frames;
    else if (lastNumber_ >= 0)
        index = lastNumber_ + 1;
    else
        return kUnknownIndex;  // drained right after a seek: nothing tells where it belongs
    // Pictures leave the decoder in display order.
    if (lastNumber_ >= 0 && index <= lastNumber_) index = lastNumber_ + 1;
    // Numbers rise strictly between seeks: after 7, another computed 7 becomes 8. The searches in
    // decodeForwardTo() depend on that order.
    lastNumber_ = index;
    return index;
}

// The callback that open() gives to the decode loop. Empty chunks yield no picture, so counting
// them would make picturesLost() report a loss that did not happen.
void VideoSource::notePacket(const AVPacket& packet) noexcept
{
    if (packet.size > 0) ++packetsSinceSeek_;
    if (packet.dts != AV_NOPTS_VALUE) {
        lastPacketChunk_ = packet.dts;
        // The first dts after a seek is where the demuxer really landed, which may differ from the
        // chunk asked for; retries go back from there.
        if (landingChunk_ < 0) landingChunk_ = packet.dts;
    }
}

}  // namespace platform_impl
