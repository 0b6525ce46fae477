// The primary audio stream of one AVI file, delivered as whole sample frames: the audio room's
// contract, all the COM objects see of it.
//
// PCM and IEEE float pass through unchanged; compressed audio is decoded to 16-bit PCM (format()
// says which). The stream, its route and its length are the file's facts, learned once for every
// graph of the file; a source that never reads (a probe) holds no demuxer. How it reads, decodes
// and seeks is audio_source_impl.h's.
//
// read() continues where the last read stopped and fills whole frames only; output beyond what
// fits waits for the next read. Compressed audio is decoded about 1 MB at a time, which the source
// holds until read (and gives back at the end of the stream). seek(0) rewinds, so that every pass
// equals a fresh decode; a seek elsewhere lands on the sample frame of its time exactly. A failure
// is reported once the data delivered before it is out, and stays until the next seek.
//
// One object is used by one thread at a time (not always the same thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
    const WAVEFORMATEX& format() const noexcept;
    // Sample frames in the stream.
    std::int64_t frameCount() const noexcept;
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
    bool canSeek() const noexcept;

private:
    class Impl;  // audio_source_impl.h
    explicit AudioSource(std::unique_ptr<Impl> impl) noexcept;

    std::unique_ptr<Impl> impl_;
};

}  // namespace platform_impl
