// The primary audio stream of one AVI file, delivered as whole sample frames.
//
// Two ways through, chosen once at open:
//   - PCM and IEEE-float audio (pcm_u8, s16le, s24le, s32le, f32le, f64le): the packets' bytes are
//     the file's samples and go out unchanged, described by the file's own WAVEFORMATEX (its strf
//     chunk: tag 1, 3 or 0xFFFE as written; cbSize 0 for the plain tags).
//   - Compressed audio (ADPCM, MP3, AC-3, ...): decoded with libavcodec and converted by
//     libswresample to interleaved 16-bit PCM at the stream's own rate and channel layout, with
//     swresample's defaults (no dither), which is bit-exact with `ffmpeg -f s16le -c:a pcm_s16le`.
//
// Length: for PCM the header's sample-frame count (nb_frames; AVStream.duration is an estimate from
// the bitrate and wrong for PCM AVI). For compressed audio, the count decoded by one pass at open,
// stopping at the first packet the decoder refuses: block counts do not give it exactly (the last
// ADPCM block is padded; MP3 chunks need not hold one frame each).
//
// read() continues where the last read stopped and fills whole frames only; decoded audio beyond
// what fits waits for the next read. seek(0) rewinds the demuxer, flushes the decoder and resets
// the resampler, so the next pass is identical to the first. A seek elsewhere repositions PCM by
// the packets' sample timestamps and compressed audio by rewinding and decoding forward (exact, at
// the cost of decoding up to the target). A failure is reported once the data delivered before it
// is out, and stays until the next seek.
//
// One object is used by one thread at a time (not always the same thread); it keeps no global state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffmpeg_util.h"
#include "platform/dshow.h"

struct SwrContext;

namespace platform_impl {

struct ResamplerFreer {
    void operator()(SwrContext* p) const noexcept;
};

// Visible to the tests, which link this library; not part of its public interface.
class __attribute__((visibility("default"))) AudioSource {
public:
    // Opens the first audio stream of the file (UTF-8 path) that FFmpeg can decode. S_OK;
    // VFW_E_NOT_CONNECTED when there is none; E_OUTOFMEMORY; VFW_E_INVALID_FILE_FORMAT when the file
    // cannot be read as a container. Does not check the file's existence, permissions or locks.
    static HRESULT open(const std::string& utf8Path, std::unique_ptr<AudioSource>& out) noexcept;
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The format read() delivers (see above).
    const WAVEFORMATEX& format() const noexcept { return format_; }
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
    HRESULT setUp(const std::string& utf8Path) noexcept;
    HRESULT countDecodedFrames() noexcept;
    HRESULT rewind() noexcept;
    HRESULT seekPcm(std::int64_t frame) noexcept;
    // Appends the next packet's worth of output to pending_. S_FALSE at the end of the stream.
    HRESULT refill() noexcept;
    HRESULT drainDecoder() noexcept;
    HRESULT convert(const AVFrame& frame) noexcept;
    void resetOutput() noexcept;

    FormatContextPtr demuxer_;
    CodecContextPtr decoder_;  // compressed audio only
    PacketPtr packet_;
    FramePtr frame_;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler_;  // compressed audio, made on the first decoded frame
    int stream_ = -1;
    bool decoded_ = false;
    bool canSeek_ = false;
    WAVEFORMATEX format_{};
    std::uint32_t frameBytes_ = 0;  // bytes of one delivered sample frame
    std::int64_t frameCount_ = 0;

    std::vector<std::uint8_t> pending_;  // output not yet delivered, from pendingStart_
    std::size_t pendingStart_ = 0;
    std::int64_t skipFrames_ = 0;  // output frames to discard before delivering (a seek's target)
    bool demuxEnded_ = false;      // every packet has been read and the decoder has been drained
    HRESULT failure_ = S_OK;       // reported once pending_ is delivered
};

}  // namespace platform_impl
