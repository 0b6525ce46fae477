/*
 * Delivers an audio stream as whole sample frames out of a buffer of pending output. Impl::open()
 * only copies the file's facts; the first read or seek opens the demuxer through ensureDemuxer().
 * read() drops the frames a seek left to skip, copies what is pending and calls refill() until the
 * request is full, the stream ends or a failure is recorded. Seeking clears all of this state
 * before the stream is repositioned. The members are shared between these calls without a lock, so
 * calls must not overlap.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/com_guard.h"
#include "engine/audio/audio_facts.h"
#include "engine/audio/audio_source_impl.h"
#include "engine/file/known_files.h"
#include "engine/tuning.h"
#include "platform/amstream.h"

namespace platform_impl {
namespace {
constexpr std::int64_t kUnitsPerSecond = 10'000'000;
}  // namespace

AudioSource::AudioSource(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}

AudioSource::~AudioSource() = default;

HRESULT AudioSource::open(const std::string& utf8Path, std::unique_ptr<AudioSource>& out) noexcept
{
    out.reset();
    std::unique_ptr<Impl> impl;
    if (const HRESULT hr = Impl::open(utf8Path, impl); FAILED(hr)) return hr;
    return guarded([&] { out.reset(new AudioSource(std::move(impl))); return S_OK; });
}

const WAVEFORMATEX& AudioSource::format() const noexcept { return impl_->format(); }
std::int64_t AudioSource::frameCount() const noexcept { return impl_->frameCount(); }
std::int64_t AudioSource::duration() const noexcept { return impl_->duration(); }
bool AudioSource::canSeek() const noexcept { return impl_->canSeek(); }

HRESULT AudioSource::read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept
{
    return impl_->read(dst, capacity, actual);
}

HRESULT AudioSource::seek(std::int64_t t) noexcept { return impl_->seek(t); }

HRESULT AudioSource::Impl::open(const std::string& utf8Path, std::unique_ptr<Impl>& out) noexcept
{
    out.reset();
    std::unique_ptr<Impl> source;
    if (const HRESULT hr = guarded([&] { source.reset(new Impl()); return S_OK; }); FAILED(hr)) return hr;
    source->file_ = knownFile(utf8Path);
    if (!source->file_) return E_OUTOFMEMORY;
    const AudioFacts* facts = nullptr;
    if (const HRESULT hr = audioFacts(*source->file_, facts); FAILED(hr)) return hr;
    // The facts live as long as file_ does; the source takes copies of the values it needs and
    // does not go back to them.
    source->stream_ = facts->stream;
    source->codec_ = facts->codec;
    source->route_ = facts->route;
    source->frameCount_ = facts->frameCount;
    source->canSeek_ = source->file_->seekable();
    out = std::move(source);
    return S_OK;
}

AudioSource::Impl::~Impl() = default;

// demuxer_ doubles as the mark that opening is done. It is set only after the loop is attached or
// the decoder opened, so a failure up to then leaves it null and the next call tries again.
HRESULT AudioSource::Impl::ensureDemuxer() noexcept
{
    if (demuxer_) return S_OK;
    FormatContextPtr demuxer;
    if (const HRESULT hr = file_->audioReader(stream_, demuxer); FAILED(hr)) return hr;
    AVStream* st = demuxer->streams[stream_];
    if (route_.passThrough) {
        passThrough_.open(*st, st->codecpar->sample_rate);
        if (const HRESULT hr = loop_.attach(demuxer.get(), stream_, nullptr, nullptr, DecodeLoop::Refused::Skip); FAILED(hr))
            return hr;
        demuxer_ = std::move(demuxer);
        // Where the length was counted from the packets, the source has always read from a rewind.
        return st->nb_frames > 0 ? S_OK : rewind();
    }
    // From here on a non-null decoder_ is also what tells rewind() and refill() that the stream is
    // compressed.
    decoder_.reset(new (std::nothrow) AudioDecoder);
    if (!decoder_) return E_OUTOFMEMORY;
    if (const HRESULT hr = decoder_->open(demuxer.get(), stream_, codec_, loop_); FAILED(hr)) return hr;
    demuxer_ = std::move(demuxer);
    return rewind();
}

// One frame at 44100 Hz lasts 226.76 units and is given as 227, which converts back to 1.001 and
// truncates to 1; 226 would convert to 0.9967 and truncate to 0.
std::int64_t AudioSource::Impl::duration() const noexcept
{
    // Rounded up, so that duration x rate / 10^7 truncated (how callers get the length back) gives
    // frameCount again; rounding down or to nearest would lose the last frame for most lengths.
    return av_rescale_rnd(frameCount_, kUnitsPerSecond, route_.format.nSamplesPerSec, AV_ROUND_UP);
}

// Clearing failure_ and ended_ is what lets read() fetch data again after an error or the end.
void AudioSource::Impl::resetOutput() noexcept
{
    pending_.clear();
    pendingStart_ = 0;
    skipFrames_ = 0;
    ended_ = false;
    failure_ = S_OK;
}

HRESULT AudioSource::Impl::rewind() noexcept
{
    resetOutput();
    // The stream's first index entry can lie after 0 (a dwStart in the header, as MEncoder writes
    // it), where a seek to 0 finds nothing at or before it.
    if (seekAtOrBefore(demuxer_.get(), stream_, firstIndexTimestamp(demuxer_->streams[stream_])) < 0) {
        // No index entry to land on: start the container again.
        FormatContextPtr reopened;
        if (const HRESULT hr = file_->audioReader(stream_, reopened); FAILED(hr)) return hr;
        // The loop is pointed at the new demuxer before the assignment below frees the old one, so
        // it is not left with a dangling pointer.
        loop_.rebind(reopened.get());
        demuxer_ = std::move(reopened);
    }
    if (decoder_) return decoder_->restart(loop_);
    loop_.restart();
    return S_OK;
}

HRESULT AudioSource::Impl::seek(std::int64_t t) noexcept
{
    if (const HRESULT hr = ensureDemuxer(); FAILED(hr)) return hr;
    // Rounding down is the counterpart of duration(), which rounds up: at 44100 Hz a time of 227
    // gives frame 1 and 226 still gives frame 0. Seeking to duration() therefore gives frameCount_
    // and ends the stream.
    const std::int64_t frame =
        t <= 0 ? 0 : av_rescale_rnd(t, route_.format.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_DOWN);
    if (frame == 0) return rewind();
    // The demuxer stays where it is, since ended_ alone keeps read() from fetching; a later seek
    // repositions it.
    if (frame >= frameCount_) {
        resetOutput();
        ended_ = true;
        return S_OK;
    }
    if (route_.passThrough) return seekPcm(frame);
    const HRESULT hr = rewind();
    // Set after rewind(), which resets it to 0. read() then decodes from the start and drops this
    // many frames.
    skipFrames_ = frame;
    return hr;
}

// The reader reports in landing the frame its output will start at, and the distance to the target
// is left for read() to drop: landing on 960 for a target of 1000 skips 40 frames. A landing still
// at -1 falls back to a rewind, which also clears whatever was put in pending_.
HRESULT AudioSource::Impl::seekPcm(std::int64_t frame) noexcept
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

// read() calls this only when less than one whole frame is left undelivered, so the erase moves
// just those few bytes to the front, where the next output completes them. It may throw
// std::bad_alloc, which read() catches.
HRESULT AudioSource::Impl::refill()
{
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    HRESULT hr;
    if (decoder_) {
        // Frames while the next one (about the size of the last) fits, so that the buffer keeps
        // the batch's size instead of doubling past it.
        pending_.reserve(kDecodedBatchBytes);
        std::size_t lastFrameBytes = 0;
        do {
            const std::size_t before = pending_.size();
            hr = decoder_->decodeNext(loop_, pending_);
            // The decoder only appends, so the growth of pending_ is the size of the frame. With
            // frames of 4096 bytes the loop goes on while at least 8192 bytes of the batch are
            // free. When it stops on the end or an error, the frames decoded before stay in
            // pending_ and are still delivered.
            lastFrameBytes = pending_.size() - before;
        } while (hr == S_OK && pending_.size() + 2 * lastFrameBytes <= kDecodedBatchBytes);
    } else {
        hr = passThrough_.readNext(loop_, pending_);
    }
    if (hr == S_FALSE) ended_ = true;
    return hr;
}

HRESULT AudioSource::Impl::read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept
{
    if (actual == nullptr || (dst == nullptr && capacity > 0)) return E_POINTER;
    *actual = 0;
    const std::uint32_t frameBytes = route_.frameBytes;
    // Rounded down to whole frames: with 4-byte frames a capacity of 1023 becomes 1020, and a
    // capacity of 3 becomes 0 and is refused.
    const std::uint32_t want = capacity / frameBytes * frameBytes;
    if (want == 0) return E_INVALIDARG;
    if (const HRESULT hr = ensureDemuxer(); FAILED(hr)) return hr;
    std::uint32_t written = 0;
    try {
        for (;;) {
            const std::size_t whole = (pending_.size() - pendingStart_) / frameBytes * frameBytes;
            if (whole > 0 && skipFrames_ > 0) {
                // A skip can span several refills: with 40 frames of 4 bytes to skip and 100 bytes
                // pending, all 100 go and 15 frames remain to be skipped.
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
            // Tested after the copy, so that output fetched just before the end or a failure goes
            // out first.
            if (written == want || FAILED(failure_) || ended_) break;
            const HRESULT hr = refill();
            // Recorded instead of returned, because refill() may have appended good frames before
            // it failed; the next turn of the loop delivers them.
            if (FAILED(hr)) failure_ = hr;
        }
    } catch (const std::bad_alloc&) {
        failure_ = E_OUTOFMEMORY;
    }
    // The swap is needed because clear() would keep the buffer's capacity.
    if (ended_ && pendingStart_ == pending_.size()) {
        SampleBytes().swap(pending_);  // all given out: a source at rest holds no batch
        pendingStart_ = 0;
    }
    *actual = written;
    // Data wins over a failure or the end: the caller gets S_OK now, and the stored state answers
    // a later call that finds nothing to copy.
    if (written > 0) return S_OK;
    return FAILED(failure_) ? failure_ : MS_S_ENDOFSTREAM;
}

}  // namespace platform_impl
