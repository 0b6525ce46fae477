// The contract's calls, and the source's set-up at open: the file's facts, the MPEG-4 unpacking
// filter, the packets' whole size and the colour tables, the side-by-side workers' shape.
//
// MPEG-4 video always goes through mpeg4_unpack_bframes, which makes packed and unpacked
// bitstreams alike. A palettized stream's colour table in force at a packet (the format block's,
// or a later change's) goes to the decoder after every seek and decoder change, and wherever it
// changes (PaletteTimeline).
#include "engine/video/video_source.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <type_traits>

extern "C" {
#include <libavutil/imgutils.h>
}

#include "base/com_guard.h"
#include "engine/file/known_files.h"
#include "engine/video/video_facts.h"
#include "engine/video/video_source_impl.h"
#include "engine/tuning.h"
#include "platform/dshow.h"
#include "process/core_count.h"
#include "seams/overrides.h"

namespace {
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

// Codecs whose seeks skip non-reference pictures: those whose numbering was shown to hold.
bool skipsNonReference(AVCodecID codec) noexcept { return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG4; }
}  // namespace

namespace platform_impl {

// The swap goes through to the decode-ahead workers as it came, neither copied nor converted.
static_assert(std::is_same_v<VideoSource::SwapRows, platform_impl::SwapRows>);

VideoSource::VideoSource(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

VideoSource::~VideoSource() = default;

HRESULT VideoSource::open(const std::string& utf8Path, std::unique_ptr<VideoSource>& out) noexcept
{
    out.reset();
    std::unique_ptr<Impl> impl;
    if (const HRESULT hr = Impl::open(utf8Path, impl); FAILED(hr)) return hr;
    return guarded([&] { out.reset(new VideoSource(std::move(impl))); return S_OK; });
}

int VideoSource::width() const noexcept { return impl_->width(); }
int VideoSource::height() const noexcept { return impl_->height(); }
std::int64_t VideoSource::frameCount() const noexcept { return impl_->frameCount(); }
REFERENCE_TIME VideoSource::avgTimePerFrame() const noexcept { return impl_->avgTimePerFrame(); }
REFERENCE_TIME VideoSource::duration() const noexcept { return impl_->duration(); }
REFERENCE_TIME VideoSource::frameStart(std::int64_t n) const noexcept { return impl_->frameStart(n); }
std::int64_t VideoSource::frameAt(REFERENCE_TIME t) const noexcept { return impl_->frameAt(t); }

HRESULT VideoSource::render(std::int64_t n, std::uint8_t* dst, std::ptrdiff_t pitch, const SwapRows& swap) noexcept
{
    return impl_->render(n, dst, pitch, swap);
}

VideoSource::Impl::Impl()
    : cache_(fileCacheShare()),
      ahead_([this](std::int64_t n, FramePtr& picture) { return pictureAhead(n, picture); },
             [this](const AVFrame& picture, std::uint8_t* rows, std::ptrdiff_t pitch) {
                 return converter_.convert(picture, width_, height_, rows, pitch);
             },
             [this] { releaseDecoding(); }, kAheadDepth,
             std::chrono::milliseconds(seams::overridden(seams::Setting::videoRestDelayMs).value_or(kRestAfterMs)),
             [this](std::int64_t n) { return fillOne(n); }),
      intraAhead_([this](AVPacket* packet) { return loop_.readPacket(packet, false); },
                  [this](CodecContextPtr& out) { return openDecoder(DecoderKind::lowLatency, out, 1); },
                  [this](std::int64_t frame) { return seekPackets(table_->keyframeAtOrBefore(frame)); })
{
}

VideoSource::Impl::~Impl()
{
    ahead_.stop();
    intraAhead_.stop();
}

HRESULT VideoSource::Impl::open(const std::string& utf8Path, std::unique_ptr<Impl>& out) noexcept
{
    out.reset();
    std::unique_ptr<Impl> source;
    if (const HRESULT hr = guarded([&] { source.reset(new Impl); return S_OK; }); FAILED(hr)) return hr;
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
    Impl* self = source.get();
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

void VideoSource::Impl::shapeIntraAhead() noexcept
{
    // Each entry holds a picture and its BGR24 rows; the workers as many as intraWorkers says.
    const AVCodecParameters& format = file_->parameters(stream_);
    const int pictureBytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(format.format), width_, height_, 1);
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3;
    const std::size_t entryBytes = rowBytes + (pictureBytes > 0 ? static_cast<std::size_t>(pictureBytes) : rowBytes);
    const int workers = std::min(intraWorkers(usableCores()), static_cast<int>(kMaxIntraWorkers));
    // A worker's decoder, besides the picture it gives out: its block buffers and tables, about two
    // thirds of a picture (16 MJPEG 4:2:2 1080p decoders held 45 MB).
    intraAhead_.setShape(static_cast<std::size_t>(workers), entryBytes, (entryBytes - rowBytes) * 2 / 3);
}

REFERENCE_TIME VideoSource::Impl::avgTimePerFrame() const noexcept
{
    return av_rescale_rnd(kUnitsPerSecond, timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::Impl::duration() const noexcept
{
    return av_rescale_rnd(frameCount(), kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_NEAR_INF);
}

REFERENCE_TIME VideoSource::Impl::frameStart(std::int64_t n) const noexcept
{
    return av_rescale_rnd(n, kUnitsPerSecond * timeBase_.num, timeBase_.den, AV_ROUND_DOWN);
}

std::int64_t VideoSource::Impl::frameAt(REFERENCE_TIME t) const noexcept
{
    // The exact interval [n x duration, (n + 1) x duration) holds t: floor(t / duration), exact in
    // av_rescale_rnd's 128-bit product.
    if (t < 0) return 0;
    const std::int64_t n = av_rescale_rnd(t, timeBase_.den, kUnitsPerSecond * timeBase_.num, AV_ROUND_DOWN);
    return n == INT64_MIN ? std::numeric_limits<std::int64_t>::max() : n;  // INT64_MIN: beyond 64 bits
}

}  // namespace platform_impl
