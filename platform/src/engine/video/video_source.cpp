#include "engine/video/video_source.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "base/com_guard.h"
#include "engine/av/decoder_open.h"
#include "engine/av/picture_number.h"
#include "engine/file/known_files.h"
#include "engine/video/video_facts.h"
#include "engine/tuning.h"
#include "platform/dshow.h"
#include "seams/counters.h"
#include "seams/overrides.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace {
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;
// A frame whose data the file no longer holds: its packets ended before the last chunk with data
// (cut short while open). No other picture may stand in for it.
constexpr HRESULT kDataGone = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);

// Codecs whose seeks skip non-reference pictures: those whose numbering was shown to hold.
bool skipsNonReference(AVCodecID codec) noexcept { return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG4; }

// 0: one per core (libavcodec's choice).
int frameThreadCount(int width, int height) noexcept
{
    if (static_cast<long long>(width) * height > platform_impl::kPicturePixelsForFewThreads) return 0;
    return std::min(platform_impl::kFewFrameThreads, av_cpu_count() + 1);  // libavcodec's own count, capped
}
}  // namespace

namespace platform_impl {

VideoSource::VideoSource()
    : cache_(fileCacheShare()),
      ahead_([this](std::int64_t n, std::uint8_t* rows, std::ptrdiff_t pitch) { return decodeInto(n, true, rows, pitch); },
             [this] { releaseDecoding(); }, kAheadDepth,
             std::chrono::milliseconds(seams::overridden(seams::Setting::videoRestDelayMs).value_or(kRestAfterMs))),
      intraAhead_([this](AVPacket* packet) { return loop_.readPacket(packet, false); },
                  [this](CodecContextPtr& out) { return openDecoder(DecoderKind::lowLatency, out, 1); })
{
}

VideoSource::~VideoSource()
{
    ahead_.stop();
    intraAhead_.stop();
}

HRESULT VideoSource::open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept
{
    out.reset();
    std::unique_ptr<VideoSource> source;
    if (const HRESULT hr = guarded([&] { source.reset(new VideoSource); return S_OK; }); FAILED(hr)) return hr;
    source->file_ = knownFile(utf8Path);
    if (!source->file_) return E_OUTOFMEMORY;
    const VideoFacts* facts = nullptr;
    if (const HRESULT hr = videoFacts(*source->file_, facts); FAILED(hr)) return hr;
    const int stream = facts->stream;
    const AVCodecParameters& par = source->file_->parameters(stream);
    source->stream_ = stream;
    source->codec_ = facts->codec;
    source->intra_ = facts->intra;
    source->sideBySide_ = facts->intra && (facts->codec->capabilities & AV_CODEC_CAP_DELAY) == 0;
    source->width_ = facts->width;
    source->height_ = facts->height;
    source->timeBase_ = facts->timeBase;
    source->table_ = &facts->table;
    source->skipsNonReference_ = !source->intra_ && skipsNonReference(facts->codec->id);

    BsfPtr unpacker;
    if (facts->codec->id == AV_CODEC_ID_MPEG4) {
        const AVBitStreamFilter* filter = av_bsf_get_by_name("mpeg4_unpack_bframes");
        AVBSFContext* bsf = nullptr;
        if (filter == nullptr || av_bsf_alloc(filter, &bsf) < 0) return E_OUTOFMEMORY;
        unpacker.reset(bsf);
        int ret;
        if ((ret = avcodec_parameters_copy(bsf->par_in, &par)) < 0) return statusFromAverror(ret, E_FAIL);
        bsf->time_base_in = facts->timeBase;
        if ((ret = av_bsf_init(bsf)) < 0) return statusFromAverror(ret, VFW_E_NOT_CONNECTED);
    }
    // The demuxer comes with the first seek and the decoder with the first frame asked for (a
    // probe never asks for one).
    VideoSource* self = source.get();
    if (const HRESULT hr = source->loop_.attach(nullptr, stream, nullptr, std::move(unpacker), DecodeLoop::Refused::Fail,
                                                [self](const AVPacket& packet) { self->notePacket(packet); });
        FAILED(hr))
        return hr;

    // The raw decoder fills a palettised or sub-byte picture from as many bytes as a packet has:
    // a shorter chunk would leave the rest of the picture as the heap had it.
    std::int64_t wholeBytes = 0;
    if (par.codec_id == AV_CODEC_ID_RAWVIDEO && par.bits_per_coded_sample > 0 && par.bits_per_coded_sample <= 8)
        wholeBytes = (std::int64_t{par.width} * par.bits_per_coded_sample + 31) / 32 * 4 * par.height;
    const int whole = static_cast<int>(std::min<std::int64_t>(wholeBytes, std::numeric_limits<int>::max()));
    source->loop_.requireWholePackets(whole);
    source->intraAhead_.setMinimumPacket(whole);
    source->intraAhead_.setEnd(facts->table.lastDataChunk(), kDataGone);
    if (facts->palettized) {
        source->loop_.setPalettes(&facts->palettes);
        source->intraAhead_.setPalettes(&facts->palettes);
    }
    if (source->sideBySide_) source->shapeIntraAhead();
    out = std::move(source);
    return S_OK;
}

HRESULT VideoSource::ensureDemuxer() noexcept
{
    if (format_) return S_OK;
    if (const HRESULT hr = file_->videoReader(format_); FAILED(hr)) return hr;
    loop_.rebind(format_.get());
    return S_OK;
}

void VideoSource::shapeIntraAhead() noexcept
{
    // Each entry holds a picture and its BGR24 rows; the workers leave a core for the requests.
    const AVCodecParameters& format = file_->parameters(stream_);
    const int pictureBytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(format.format), width_, height_, 1);
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
    const std::size_t entryBytes = rowBytes + (pictureBytes > 0 ? static_cast<std::size_t>(pictureBytes) : rowBytes);
    const std::size_t cores = std::max(std::thread::hardware_concurrency(), 2u);
    const std::size_t workers = std::clamp<std::size_t>(cores - 1, 1, kMaxIntraWorkers);
    // A worker's decoder, besides the picture it gives out: its block buffers and tables, about two
    // thirds of a picture (16 MJPEG 4:2:2 1080p decoders held 45 MB).
    intraAhead_.setShape(workers, entryBytes, (entryBytes - rowBytes) * 2 / 3);
}

HRESULT VideoSource::openDecoder(DecoderKind kind, CodecContextPtr& out, int threads) noexcept
{
    DecoderThreads use;
    // 0: one per core, of the types allowed
    use.count = threads != 0 ? threads : kind == DecoderKind::frameThreads ? frameThreadCount(width_, height_) : 0;
    use.type = kind == DecoderKind::frameThreads ? FF_THREAD_FRAME | FF_THREAD_SLICE : FF_THREAD_SLICE;
    return platform_impl::openDecoder(*codec_, file_->parameters(stream_), timeBase_, use, E_FAIL, out,
                                      [this](AVCodecContext& decoder) { pictures_.attach(&decoder); });
}

HRESULT VideoSource::useDecoder(DecoderKind kind) noexcept
{
    if (kind == state_.kind) return S_OK;
    CodecContextPtr next;
    if (spareKind_ == kind) {
        next = std::move(spare_);
        spareKind_ = DecoderKind::none;
        avcodec_flush_buffers(next.get());  // it was put aside as it stood
    } else if (const HRESULT hr = openDecoder(kind, next); FAILED(hr)) {
        return hr;
    }
    CodecContextPtr old = loop_.exchangeDecoder(std::move(next));
    if (old) {
        spare_ = std::move(old);
        spareKind_ = state_.kind;
    }
    state_.kind = kind;
    return S_OK;
}

REFERENCE_TIME VideoSource::avgTimePerFrame() const noexcept
{
    return av_rescale_rnd(kUnitsPerSecond, timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::duration() const noexcept
{
    return av_rescale_rnd(frameCount(), kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::frameStart(std::int64_t n) const noexcept
{
    return av_rescale_rnd(n, kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_DOWN);
}

std::int64_t VideoSource::frameAt(REFERENCE_TIME t) const noexcept
{
    // The exact interval [n x duration, (n + 1) x duration) holds t: floor(t / duration), exact in
    // av_rescale_rnd's 128-bit product.
    if (t < 0) return 0;
    const std::int64_t n = av_rescale_rnd(t, timeBase_.den, kUnitsPerSecond * timeBase_.num, AV_ROUND_DOWN);
    return n == INT64_MIN ? std::numeric_limits<std::int64_t>::max() : n;  // INT64_MIN: beyond 64 bits
}

HRESULT VideoSource::render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                            const IntraAhead::SwapRows& swap) noexcept
{
    if (n < 0 || n >= frameCount()) return MS_S_ENDOFSTREAM;
    noteRequest(n);
    const HRESULT hr = deliver(n, dst, pitch, swap);
    if (FAILED(hr)) forgetAfterFailure();
    ahead_.rest();
    return hr;
}

void VideoSource::forgetAfterFailure() noexcept
{
    // A picture that failed to decode (damaged, or lost for lack of memory: libavcodec does not
    // always tell which) must not pass for a dropped chunk, the picture before it in its place:
    // nothing decoded around it is kept, the next request seeks with new decoders, and the file
    // is learned again at its next open.
    file_->distrust();
    ahead_.stop();
    intraAhead_.stop();
    cache_.clear();
    releaseDecoding();
}

void VideoSource::releaseDecoding() noexcept
{
    // The decoders go with all they hold (threads, their contexts, pictures in flight and
    // referenced); the next request opens one again and seeks, as a jump does. The frame cache
    // stays: it is within its own budget.
    loop_.exchangeDecoder(nullptr).reset();
    spare_.reset();
    spareKind_ = DecoderKind::none;
    intraAhead_.release();
    state_ = DecodeState{};
    pictures_.trim();
    trimAllocator();
}

HRESULT VideoSource::deliver(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch,
                             const IntraAhead::SwapRows& swap) noexcept
{
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
    HRESULT status = S_OK;
    if (sideBySide_) {
        ahead_.stop();  // waits for a rest under way, whose release takes the side-by-side workers too
        std::span<IntraAhead::Passed> passed;
        const bool taken = intraAhead_.take(n, dst, pitch, rowBytes, height_, status, passed, swap);
        for (IntraAhead::Passed& picture : passed) passedAhead(picture);
        if (taken) {
            if (FAILED(status)) state_.lastCached = -1;  // the next picture does not cover the frame refused
            return status;
        }
        if (intraAhead_.stop()) state_.readAhead = true;
    } else {
        if (ahead_.take(n, dst, pitch, rowBytes, height_, status)) return status;
        ahead_.stop();
    }
    // The workers have stopped: the decoding state is this thread's.
    if (const HRESULT hr = decodeInto(n, requestsInARow_ >= kPlayRun, dst, pitch); hr != S_OK) return hr;
    if (requestsInARow_ > 0) startAhead(n + 1, pitch);
    return S_OK;
}

void VideoSource::startAhead(std::int64_t from, std::ptrdiff_t pitch) noexcept
{
    if (from >= frameCount()) return;
    if (!sideBySide_) {
        ahead_.start(from, frameCount(), pitch, height_);
        return;
    }
    if (intraAheadCanStart(from))
        intraAhead_.start(from, *state_.shown, state_.shownIndex, state_.lastNumber, state_.lastPacketChunk, width_,
                          height_, pitch);
}

bool VideoSource::intraAheadCanStart(std::int64_t from) const noexcept
{
    // The workers go on from the packet after the picture on display, which the decoder's state
    // must then account for whole: nothing decoded beyond it, held back or drained.
    return state_.shown && state_.shownIndex == from - 1 && !state_.ahead && !state_.readAhead &&
           !state_.decoderEnded && !loop_.flushing() && !loop_.holding() && state_.lastNumber >= 0;
}

void VideoSource::passedAhead(IntraAhead::Passed& passed) noexcept
{
    state_.lastNumber = passed.index;
    if (!passed.picture) {
        state_.lastCached = -1;  // the picture is not at hand: the one before must not stand for it
        return;
    }
    keep(*passed.picture, passed.index);
    state_.shown = std::move(passed.picture);
    state_.shownIndex = passed.index;
}

void VideoSource::noteRequest(std::int64_t n) noexcept
{
    neighbourhood_.store(neighbourhoodFor(n, lastRequest_), std::memory_order_relaxed);
    requestsInARow_ = n == lastRequest_ + 1 ? requestsInARow_ + 1 : 0;
    lastRequest_ = n;
}

HRESULT VideoSource::decodeInto(std::int64_t n, bool playing, std::uint8_t* dst, std::ptrdiff_t pitch) noexcept
{
    const FramePtr cached = covers(n) ? nullptr : cache_.find(n);  // held: other files' adds may evict it
    const AVFrame* picture = covers(n) ? state_.shown.get() : cached.get();
    if (picture == nullptr) {
        if (const HRESULT hr = pictureFor(n, playing); hr != S_OK) return hr;
        picture = state_.shown.get();
    }
    return converter_.convert(*picture, width_, height_, dst, pitch);
}

HRESULT VideoSource::pictureFor(std::int64_t n, bool playing) noexcept
{
    if (covers(n)) return S_OK;
    if (needsSeek(n)) return seekTo(n, n, seekDecoderKind());
    if (playsOnWithFrameThreads(playing)) {
        // Intra pictures need nothing from before, and the low-latency decoder holds none back:
        // the frame-thread decoder takes over at the next packet, without a seek.
        if (const HRESULT hr = useDecoder(DecoderKind::frameThreads); FAILED(hr)) return hr;
    }
    if (!state_.decoderEnded) {
        const HRESULT hr = decodeForwardTo(n);
        if (hr != S_OK || !endedShortAfterLoss(n)) return hr;
    }
    if (endedEarly()) return kDataGone;
    // The stream ended short of n after a seek that lost pictures: start further back.
    return seekTo(n, std::min(state_.landingChunk, n) - 1, state_.kind);
}

DecoderKind VideoSource::seekDecoderKind() const noexcept
{
    return intra_ ? DecoderKind::lowLatency : DecoderKind::frameThreads;
}

bool VideoSource::playsOnWithFrameThreads(bool playing) const noexcept
{
    return playing && intra_ && !sideBySide_ && state_.kind == DecoderKind::lowLatency && !loop_.flushing();
}

bool VideoSource::endedShortAfterLoss(std::int64_t n) const noexcept
{
    return state_.decoderEnded && state_.shownIndex < n && picturesLost();
}

bool VideoSource::endedEarly() const noexcept
{
    return state_.decoderEnded && state_.lastPacketChunk < table_->lastDataChunk();
}

bool VideoSource::picturesLost() const noexcept
{
    // A run that skipped pictures gives out fewer than it was sent by design; what a seek into an
    // open GOP loses shows before its keyframe, far before any target such a run decodes for.
    return state_.landingChunk > 0 && state_.skipBefore < 0 && state_.picturesSinceSeek < state_.packetsSinceSeek;
}

bool VideoSource::covers(std::int64_t n) const noexcept
{
    if (!state_.shown || state_.shownIndex > n) return false;
    if (state_.shownIndex == n) return true;
    if (state_.ahead) return n < state_.aheadIndex;
    // Empty chunks at the end repeat the last picture, unless the decoder dropped pictures for
    // references a seek skipped (open GOPs): then the end is not known to be empty.
    return state_.decoderEnded && !picturesLost() && !endedEarly();
}

bool VideoSource::needsSeek(std::int64_t n) const noexcept
{
    if (!state_.shown || n < state_.shownIndex || state_.readAhead) return true;
    if (state_.ahead && n >= state_.aheadIndex)
        return table_->keyframeAtOrBefore(n) > std::max(state_.lastPacketChunk, state_.aheadIndex) + 1;
    // Decoding on is cheaper until a keyframe lies beyond what the decoder has been fed.
    return table_->keyframeAtOrBefore(n) > state_.lastPacketChunk + 1;
}

std::int64_t VideoSource::neighbourhoodFor(std::int64_t n, std::int64_t previous) const noexcept
{
    std::size_t bytes = pictureBytes_.load(std::memory_order_relaxed);
    if (bytes == 0) {  // nothing decoded yet: the picture's planes, or a generous guess
        const AVCodecParameters& par = file_->parameters(stream_);
        const int planes = av_image_get_buffer_size(static_cast<AVPixelFormat>(par.format), width_, height_, 1);
        bytes = planes > 0 ? static_cast<std::size_t>(planes) : static_cast<std::size_t>(width_) * height_ * 4;
    }
    const auto fits = static_cast<std::int64_t>(cache_.budget() / bytes);
    const bool stepBack = previous > n && previous - n <= kJumpNeighbourhood;
    return stepBack ? fits : std::min(fits, kJumpNeighbourhood);
}

void VideoSource::planSkipping(std::int64_t n, std::int64_t keyframe) noexcept
{
    if (!skipsNonReference_) return;
    // A non-reference picture shows at most has_b_frames frames after its chunk, so the numbers
    // hold again that far past the last skipped chunk; one frame more for the packet the MPEG-4
    // unpacking filter holds back.
    const std::int64_t delay =
        std::max(loop_.decoder()->has_b_frames, file_->parameters(stream_).video_delay);
    const std::int64_t skipBefore = n - neighbourhood_.load(std::memory_order_relaxed) - delay - 1;
    if (skipBefore <= keyframe + 1) return;  // nothing on the way to skip
    state_.skipBefore = skipBefore;
    state_.trustedFrom = skipBefore + delay + 1;
}

HRESULT VideoSource::seekTo(std::int64_t n, std::int64_t target, DecoderKind kind) noexcept
{
    bool skip = true;
    for (int attempt = 0;; ++attempt) {
        const std::int64_t keyframe = attempt < kSeekRetries ? table_->keyframeAtOrBefore(target) : 0;
        if (const HRESULT hr = seekDemuxer(keyframe, kind); FAILED(hr)) return hr;
        if (skip) planSkipping(n, keyframe);
        FramePtr first;
        std::int64_t index = -1;
        const HRESULT hr = decodeNext(first, index);
        if (FAILED(hr)) return hr;
        const bool atHead = keyframe <= 0 || state_.landingChunk == 0;
        if (index == kUnknownPictureNumber) state_.lastNumber = index = atHead ? 0 : n + 1;
        if (hr == MS_S_ENDOFSTREAM) {
            if (endedEarly()) return kDataGone;
            if (atHead) return E_FAIL;  // not one picture in the whole stream
            target = keyframe - 1;
            continue;
        }
        if (index > n && !atHead) {
            // Landed after the target (B-frames before an I-frame): go back before the landing.
            target = std::min(keyframe, state_.landingChunk >= 0 ? state_.landingChunk : keyframe) - 1;
            continue;
        }
        if (index > n) {
            // Slots before the first picture of the stream show that picture.
            state_.shown = std::move(first);
            state_.shownIndex = n;
            return S_OK;
        }
        state_.ahead = std::move(first);
        state_.aheadIndex = index;
        const HRESULT forward = decodeForwardTo(n);
        if (forward == S_OK && endedShortAfterLoss(n) && !atHead) {
            target = std::min(keyframe, state_.landingChunk) - 1;
            continue;
        }
        if (forward == S_OK && state_.shownIndex < state_.trustedFrom) {
            // n's picture came out before the numbers hold again (dropped chunks before n): the
            // same run once more, whole.
            skip = false;
            target = keyframe;
            continue;
        }
        return forward;
    }
}

HRESULT VideoSource::seekDemuxer(std::int64_t chunk, DecoderKind kind) noexcept
{
    seams::count(seams::Counter::demuxerSeeks);
    // Whatever fails below, nothing decoded so far counts any more: the next request seeks.
    state_.afterSeek(chunk);
    if (const HRESULT hr = ensureDemuxer(); FAILED(hr)) return hr;
    if (seekAtOrBefore(format_.get(), stream_, chunk) < 0) return E_FAIL;
    const HRESULT hr = useDecoder(kind);
    if (FAILED(hr)) return hr;
    loop_.decoder()->skip_frame = AVDISCARD_DEFAULT;
    loop_.restart();
    AVStream* st = format_->streams[stream_];
    const int landing = av_index_search_timestamp(st, chunk, AVSEEK_FLAG_BACKWARD);
    if (const AVIndexEntry* e = landing >= 0 ? avformat_index_get_entry(st, landing) : nullptr; e != nullptr)
        loop_.expectLanding(e->pos, e->timestamp);
    return hr;
}

HRESULT VideoSource::decodeForwardTo(std::int64_t n) noexcept
{
    for (;;) {
        FramePtr frame;
        std::int64_t index = -1;
        if (state_.ahead) {
            frame = std::move(state_.ahead);
            index = state_.aheadIndex;
        } else {
            const HRESULT hr = decodeNext(frame, index);
            if (hr == MS_S_ENDOFSTREAM) return endedEarly() ? kDataGone : state_.shown ? S_OK : hr;
            if (FAILED(hr)) return hr;
        }
        if (index > n) {
            state_.ahead = std::move(frame);
            state_.aheadIndex = index;
            if (state_.shown) return S_OK;  // n is a dropped slot: the picture before it stays
            state_.shown.reset(av_frame_clone(state_.ahead.get()));
            state_.shownIndex = n;
            return state_.shown ? S_OK : E_OUTOFMEMORY;
        }
        state_.shown = std::move(frame);
        state_.shownIndex = index;
        if (index == n) return S_OK;
    }
}

HRESULT VideoSource::decodeNext(FramePtr& frame, std::int64_t& index) noexcept
{
    frame.reset(av_frame_alloc());
    if (!frame) return E_OUTOFMEMORY;
    HRESULT hr = loop_.receive(frame.get());
    // A picture drained without a timestamp is numbered after the one before only at the real end
    // of the stream; after an early end nothing tells which frame it is.
    if (hr == S_OK && frame->best_effort_timestamp == AV_NOPTS_VALUE && loop_.flushing() &&
        state_.lastPacketChunk < table_->lastDataChunk())
        hr = MS_S_ENDOFSTREAM;
    if (hr == MS_S_ENDOFSTREAM) state_.decoderEnded = true;
    if (FAILED(hr)) {
        // A refused packet is no empty chunk: the next picture stands for no frame before it.
        state_.lastCached = -1;
        state_.readAhead = true;
    }
    if (hr != S_OK) return hr;
    ++state_.picturesSinceSeek;
    seams::count(seams::Counter::decodedPictures);
    pictureBytes_.store(FrameCache::bytesOf(*frame), std::memory_order_relaxed);
    index = numberOf(*frame);
    keep(*frame, index);
    return S_OK;
}

void VideoSource::keep(const AVFrame& frame, std::int64_t index) noexcept
{
    // A run is whole from its first intra picture on: what comes out before it (leading pictures of
    // an open GOP) may miss references the seek skipped.
    const bool intraPicture = frame.key_frame != 0 || frame.pict_type == AV_PICTURE_TYPE_I;
    const bool damaged = (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame.decode_error_flags != 0;
    if (intraPicture && !damaged) state_.runWhole = true;
    if (index == kUnknownPictureNumber || damaged || !state_.runWhole || index < state_.trustedFrom) {
        state_.lastCached = -1;
        return;
    }
    if (state_.lastCached >= 0) cache_.extend(state_.lastCached, index);
    cache_.add(index, frame);
    state_.lastCached = index;
}

std::int64_t VideoSource::numberOf(const AVFrame& frame) noexcept
{
    const std::int64_t index = pictureNumber(pictureStamp(frame, *loop_.decoder()), state_.lastNumber);
    if (index != kUnknownPictureNumber) state_.lastNumber = index;  // unknown: drained right after a seek
    return index;
}

void VideoSource::notePacket(const AVPacket& packet) noexcept
{
    if (packet.size > 0) ++state_.packetsSinceSeek;
    if (packet.dts != AV_NOPTS_VALUE) {
        state_.lastPacketChunk = packet.dts;
        if (state_.landingChunk < 0) state_.landingChunk = packet.dts;
        // Frame threads take the setting over with each packet sent.
        if (state_.skipBefore >= 0)
            loop_.decoder()->skip_frame = packet.dts < state_.skipBefore ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    }
}

}  // namespace platform_impl
