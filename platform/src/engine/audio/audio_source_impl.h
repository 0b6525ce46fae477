// The audio source behind its contract (audio_source.h): how it reads, decodes and seeks.
//
// The stream goes one of two ways, chosen once at open (audio_route.h): PCM and IEEE float pass
// through unchanged (pass_through_reader.h); compressed audio is decoded to 16-bit PCM
// (audio_decoder.h). Its length comes from audio_length.h. Both ways read their packets through
// one DecodeLoop. The stream, its route and its length are the file's facts (FileFacts), learned
// once for every graph of the file; the source opens a demuxer of its own when it first reads or
// seeks, so a source that never reads (a probe) holds none.
//
// seek(0) rewinds: the demuxer goes back to the first entry of the stream (keyframe-flagged or
// not; when that fails it is opened again), and compressed audio gets a new decoder and
// resampler, so every pass equals a fresh decode. A seek elsewhere repositions PCM by the packets'
// sample timestamps and compressed audio by rewinding and decoding forward (exact, at the cost of
// decoding up to the target).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_route.h"
#include "engine/audio/audio_source.h"
#include "engine/av/decode_loop.h"
#include "engine/file/file_facts.h"
#include "engine/audio/pass_through_reader.h"
#include "engine/audio/sample_bytes.h"
#include "process/source_count.h"
#include "platform/dshow.h"

namespace platform_impl {

class AudioSource::Impl {
public:
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<Impl>& out) noexcept;
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const WAVEFORMATEX& format() const noexcept { return route_.format; }
    std::int64_t frameCount() const noexcept { return frameCount_; }
    std::int64_t duration() const noexcept;
    HRESULT read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept;
    HRESULT seek(std::int64_t t) noexcept;
    bool canSeek() const noexcept { return canSeek_; }

private:
    Impl() = default;
    // Opens the demuxer, and the decoder or the pass-through reader, the first time.
    HRESULT ensureDemuxer() noexcept;
    HRESULT rewind() noexcept;
    HRESULT seekPcm(std::int64_t frame) noexcept;
    // Appends the next packet's or frame's worth of output to pending_. S_FALSE at the end.
    HRESULT refill();
    void resetOutput() noexcept;

    SourceCount count_;  // first: counts down once everything below is freed
    std::shared_ptr<FileFacts> file_;
    const AVCodec* codec_ = nullptr;
    FormatContextPtr demuxer_;  // from the first read or seek on
    DecodeLoop loop_;
    AudioRoute route_;
    std::unique_ptr<AudioDecoder> decoder_;  // compressed audio only
    PassThroughReader passThrough_;          // PCM and float only
    int stream_ = -1;
    bool canSeek_ = false;
    std::int64_t frameCount_ = 0;

    SampleBytes pending_;  // output not yet delivered, from pendingStart_
    std::size_t pendingStart_ = 0;
    std::int64_t skipFrames_ = 0;  // output frames to discard before delivering (a seek's target)
    bool ended_ = false;           // the stream has given out everything
    HRESULT failure_ = S_OK;       // reported once pending_ is delivered
};

}  // namespace platform_impl
