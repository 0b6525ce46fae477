// The primary audio stream of one AVI file, delivered as whole sample frames.
//
// The stream goes one of two ways, chosen once at open (audio_route.h): PCM and IEEE float pass
// through unchanged (pass_through_reader.h); compressed audio is decoded to 16-bit PCM
// (audio_decoder.h). Its length comes from audio_length.h. Both ways read their packets through
// one DecodeLoop. The stream, its route and its length are the file's facts (FileFacts), learned
// once for every graph of the file; the source opens a demuxer of its own when it first reads or
// seeks, so a source that never reads (a probe) holds none.
//
// read() continues where the last read stopped and fills whole frames only; output beyond what
// fits waits for the next read. Compressed audio is decoded about 1 MB at a time, which the source
// holds until read (and gives back at the end of the stream). seek(0) rewinds: the demuxer goes
// back to the first entry of the
// stream (keyframe-flagged or not; when that fails it is opened again), and compressed audio gets
// a new decoder and resampler, so every pass equals a fresh decode. A seek elsewhere repositions
// PCM by the packets' sample timestamps and compressed audio by rewinding and decoding forward
// (exact, at the cost of decoding up to the target). A failure is reported once the data delivered
// before it is out, and stays until the next seek.
//
// One object is used by one thread at a time (not always the same thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_route.h"
#include "engine/av/decode_loop.h"
#include "engine/file/file_facts.h"
#include "engine/audio/pass_through_reader.h"
#include "process/source_count.h"
#include "platform/dshow.h"

namespace platform_impl {

class AudioSource {
public:
    // Opens the first audio stream of the file (UTF-8 path) that FFmpeg can decode. S_OK;
    // VFW_E_NOT_CONNECTED when there is none; E_OUTOFMEMORY; VFW_E_INVALID_FILE_FORMAT when the file
    // cannot be read as a container. Does not check the file's existence, permissions or locks.
    // The first read() or seek() answers a failure to open the demuxer (E_FAIL when the file could
    // not be held open and has been replaced since).
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<AudioSource>& out) noexcept;
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The format read() delivers (see above).
    const WAVEFORMATEX& format() const noexcept { return route_.format; }
    // Sample frames in the stream.
    std::int64_t frameCount() const noexcept { return frameCount_; }
    // frameCount x 10^7 / sample rate in 100 ns units, rounded up: duration x rate / 10^7, truncated,
    // is frameCount again.
    std::int64_t duration() const noexcept;
    // Fills dst with as many whole sample frames as fit in capacity bytes; *actual = bytes written.
    // S_OK with data; MS_S_ENDOFSTREAM with *actual 0 at the end; E_POINTER for a null actual (or a
    // null dst with capacity); E_INVALIDARG when capacity holds less than one frame; a negative
    // status when reading or decoding fails.
    HRESULT read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept;
    // Repositions to stream time t (100 ns): the next read starts at sample frame t x rate / 10^7
    // (t <= 0: the first frame; beyond the end: the next read ends the stream).
    HRESULT seek(std::int64_t t) noexcept;
    bool canSeek() const noexcept { return canSeek_; }

private:
    AudioSource() = default;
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

    std::vector<std::uint8_t> pending_;  // output not yet delivered, from pendingStart_
    std::size_t pendingStart_ = 0;
    std::int64_t skipFrames_ = 0;  // output frames to discard before delivering (a seek's target)
    bool ended_ = false;           // the stream has given out everything
    HRESULT failure_ = S_OK;       // reported once pending_ is delivered
};

}  // namespace platform_impl
