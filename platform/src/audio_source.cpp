/*
 * Serves one audio stream of a media file as whole sample frames, passed through or decoded.
 * Opening picks the stream and the route and settles the total length, which can mean reading the
 * whole stream and rewinding. After that, read() copies from a pending buffer that refill() tops
 * up, while seek() moves the demuxer and sets how many frames the following reads throw away. The
 * buffer, its offset, the skip count, the end mark and the stored failure describe one position
 * and are reset together whenever it changes.
 */
#include "audio_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio_length.h"
#include "platform/amstream.h"

namespace platform_impl {
namespace {
// Times passed to seek() and returned by duration() are in 100 ns units.
constexpr std::int64_t kUnitsPerSecond = 10'000'000;
}  // namespace

// The caller gets a source only when set-up has fully succeeded; otherwise out stays null and the
// half-built source is destroyed here.
HRESULT AudioSource::open(const std::string& utf8Path, std::unique_ptr<AudioSource>& out) noexcept
{
    out.reset();
    quietFfmpegLog();
    std::unique_ptr<AudioSource> source(new (std::nothrow) AudioSource());
    if (!source) return E_OUTOFMEMORY;
    HRESULT hr = E_FAIL;
    try {
        hr = source->setUp(utf8Path);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) out = std::move(source);
    return hr;
}

AudioSource::~AudioSource() = default;

// Used for the first open and again by rewind(). The stream is chosen only while stream_ is
// negative, so a reopened file keeps the same stream and leaves codec untouched.
HRESULT AudioSource::openDemuxer(FormatContextPtr& out, const AVCodec** codec) noexcept
{
    AVFormatContext* fc = nullptr;
    int ret = avformat_open_input(&fc, path_.c_str(), nullptr, nullptr);
    if (ret < 0) return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);
    // Ownership is taken before the stream search, so that a failed search still closes the
    // context.
    out.reset(fc);
    ret = avformat_find_stream_info(fc, nullptr);
    if (ret < 0) return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);
    if (stream_ < 0) {
        for (unsigned i = 0; i < fc->nb_streams && stream_ < 0; ++i) {
            const AVCodecParameters* par = fc->streams[i]->codecpar;
            // The first audio stream with a usable rate and channel count and an available decoder
            // wins; the others are passed over.
            if (par->codec_type != AVMEDIA_TYPE_AUDIO || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
                continue;
            *codec = avcodec_find_decoder(par->codec_id);
            if (*codec != nullptr) stream_ = static_cast<int>(i);
        }
    }
    if (stream_ < 0 || static_cast<unsigned>(stream_) >= fc->nb_streams) return VFW_E_NOT_CONNECTED;
    // Packets of the other streams are dropped inside the demuxer.
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (static_cast<int>(i) != stream_) fc->streams[i]->discard = AVDISCARD_ALL;
    return S_OK;
}

HRESULT AudioSource::setUp(const std::string& utf8Path) noexcept
{
    path_ = utf8Path;
    const AVCodec* codec = nullptr;
    if (const HRESULT hr = openDemuxer(demuxer_, &codec); FAILED(hr)) return hr;
    AVFormatContext* fc = demuxer_.get();
    AVStream* st = fc->streams[stream_];
    canSeek_ = fc->pb != nullptr && (fc->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    route_ = chooseAudioRoute(utf8Path, stream_, *st->codecpar);

    if (route_.passThrough) {
        passThrough_.open(*st, st->codecpar->sample_rate);
        if (const HRESULT hr = loop_.attach(fc, stream_, nullptr, nullptr, DecodeLoop::Refused::Skip); FAILED(hr))
            return hr;
        if (st->nb_frames > 0) {
            frameCount_ = st->nb_frames;
            return S_OK;  // nothing read yet: no rewind needed
        }
        if (const HRESULT hr = passThroughLength(*st, loop_, route_.frameBytes, frameCount_); FAILED(hr)) return hr;
        return rewind();
    }

    decoder_.reset(new (std::nothrow) AudioDecoder);
    if (!decoder_) return E_OUTOFMEMORY;
    if (const HRESULT hr = decoder_->open(fc, stream_, codec, loop_); FAILED(hr)) return hr;
    // Reading frame headers spares a decoding pass. If they cannot tell the length, the stream is
    // rewound and decoded to the end instead.
    if (packetsMayTellLength(*st->codecpar)) {
        bool known = false;
        if (const HRESULT hr = packetLength(*st, loop_, frameCount_, known); FAILED(hr)) return hr;
        // Whether known or not, the packets have been read: back to the start.
        if (const HRESULT hr = rewind(); FAILED(hr) || known) return hr;
    }
    if (const HRESULT hr = decodedLength(*decoder_, loop_, route_.frameBytes, frameCount_); FAILED(hr)) return hr;
    return rewind();
}

// For example, one frame at 44100 Hz lasts 226.76 units. Rounded up to 227 it converts back to
// 1.001, so 1 frame; 226 would convert to 0.997 and give 0.
std::int64_t AudioSource::duration() const noexcept
{
    // Rounded up, so that duration x rate / 10^7 truncated (how callers get the length back) gives
    // frameCount again; rounding down or to nearest would lose the last frame for most lengths.
    return av_rescale_rnd(frameCount_, kUnitsPerSecond, route_.format.nSamplesPerSec, AV_ROUND_UP);
}

// Clearing the stored failure and the end mark is what lets a source be read again after an error
// or the end, once it is repositioned.
void AudioSource::resetOutput() noexcept
{
    pending_.clear();
    pendingStart_ = 0;
    skipFrames_ = 0;
    ended_ = false;
    failure_ = S_OK;
}

HRESULT AudioSource::rewind() noexcept
{
    resetOutput();
    // The stream's first index entry can lie after 0 (a dwStart in the header, as MEncoder writes
    // it), where a seek to 0 finds nothing at or before it.
    if (seekAtOrBefore(demuxer_.get(), stream_, firstIndexTimestamp(demuxer_->streams[stream_])) < 0) {
        // No index entry to land on: start the container again.
        FormatContextPtr reopened;
        // stream_ is already set, so openDemuxer() looks up no decoder.
        const AVCodec* unused = nullptr;
        if (const HRESULT hr = openDemuxer(reopened, &unused); FAILED(hr)) return hr;
        // The loop must point at the new context before the assignment below destroys the old one.
        loop_.rebind(reopened.get());
        demuxer_ = std::move(reopened);
    }
    if (decoder_) return decoder_->restart(loop_);
    loop_.restart();
    return S_OK;
}

// The time is rounded down to the frame playing at t: at 48000 Hz, t = 1000 is 4.8 frames and
// gives frame 4. Decoded streams restart from the beginning and discard up to the target, so a
// late seek costs more than an early one.
HRESULT AudioSource::seek(std::int64_t t) noexcept
{
    const std::int64_t frame =
        t <= 0 ? 0 : av_rescale_rnd(t, route_.format.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_DOWN);
    if (frame == 0) return rewind();
    // At or past the end the demuxer is not moved; the next read() reports the end of the stream.
    if (frame >= frameCount_) {
        resetOutput();
        ended_ = true;
        return S_OK;
    }
    if (route_.passThrough) return seekPcm(frame);
    const HRESULT hr = rewind();
    // Set after rewind(), which zeroes the skip count.
    skipFrames_ = frame;
    return hr;
}

// The demuxer may land before the wanted frame, and the difference is skipped by read(): for frame
// 48000 with a landing at 47104, 896 frames are dropped.
HRESULT AudioSource::seekPcm(std::int64_t frame) noexcept
{
    resetOutput();
    std::int64_t landing = -1;
    try {
        passThrough_.seek(demuxer_.get(), stream_, loop_, frame, pending_, landing);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (landing >= 0) {
        skipFrames_ = frame - landing;
        return S_OK;
    }
    // The landing point is unknown: count from the start instead.
    const HRESULT hr = rewind();
    skipFrames_ = frame;
    return hr;
}

// Moves unread bytes to the front before adding more, so a frame split between two rounds is
// joined up and the buffer does not grow with consumed data. An allocation failure here is left
// for read() to catch.
HRESULT AudioSource::refill()
{
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    const HRESULT hr = decoder_ ? decoder_->decodeNext(loop_, pending_) : passThrough_.readNext(loop_, pending_);
    if (hr == S_FALSE) ended_ = true;
    return hr;
}

HRESULT AudioSource::read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept
{
    if (actual == nullptr || (dst == nullptr && capacity > 0)) return E_POINTER;
    *actual = 0;
    const std::uint32_t frameBytes = route_.frameBytes;
    // Only whole frames are delivered: with 4-byte frames a capacity of 10 yields at most 8 bytes,
    // and a capacity of 3 is refused.
    const std::uint32_t want = capacity / frameBytes * frameBytes;
    if (want == 0) return E_INVALIDARG;
    std::uint32_t written = 0;
    try {
        for (;;) {
            const std::size_t whole = (pending_.size() - pendingStart_) / frameBytes * frameBytes;
            if (whole > 0 && skipFrames_ > 0) {
                // A skip can span several refills. With 896 frames to skip and 576 buffered, all
                // 576 go and 320 remain for the next round.
                const std::size_t drop = std::min<std::size_t>(whole, static_cast<std::size_t>(skipFrames_) * frameBytes);
                pendingStart_ += drop;
                skipFrames_ -= static_cast<std::int64_t>(drop / frameBytes);
                continue;
            }
            if (whole > 0) {
                const std::size_t n = std::min<std::size_t>(whole, want - written);
                std::memcpy(dst + written, pending_.data() + pendingStart_, n);
                pendingStart_ += n;
                written += static_cast<std::uint32_t>(n);
            }
            // Checked after the copy, so samples that arrived together with the end mark or a
            // failure are still delivered.
            if (written == want || FAILED(failure_) || ended_) break;
            const HRESULT hr = refill();
            // The failure is kept until the next reposition, so later reads do not try the stream
            // again.
            if (FAILED(hr)) failure_ = hr;
        }
    } catch (const std::bad_alloc&) {
        failure_ = E_OUTOFMEMORY;
    }
    *actual = written;
    // Samples already copied take precedence over a failure, which is then reported by the next
    // read() that has nothing to deliver.
    if (written > 0) return S_OK;
    return FAILED(failure_) ? failure_ : MS_S_ENDOFSTREAM;
}

}  // namespace platform_impl
