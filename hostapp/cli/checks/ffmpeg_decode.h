// FFmpeg's own decode of a file, read by the host through libavformat and libavcodec directly
// (not through the plug-in or the platform it runs on): the reference `compare` holds the plug-in
// against. Decoded as the ffmpeg command decodes: every packet of the stream in file order, a
// packet the decoder refuses skipped, one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace halvorn::cli {

// The first stream of one kind of a file and its decoder. Frames come out in output order.
class DecodedStream {
public:
    enum class Kind { video, audio };
    DecodedStream(const std::string& path, Kind kind);
    ~DecodedStream();
    DecodedStream(const DecodedStream&) = delete;
    DecodedStream& operator=(const DecodedStream&) = delete;

    const std::string& error() const { return error_; }  // "" when open
    // The next decoded frame into frame (owned by the stream until the next call); false at the end.
    bool next();
    const AVFrame& frame() const { return *frame_; }
    const AVCodecContext& codec() const { return *codec_; }
    int index() const { return stream_; }  // in the file

private:
    struct Closer {
        void operator()(AVFormatContext* p) const;
        void operator()(AVCodecContext* p) const;
        void operator()(AVFrame* p) const;
        void operator()(AVPacket* p) const;
    };
    std::unique_ptr<AVFormatContext, Closer> format_;
    std::unique_ptr<AVCodecContext, Closer> codec_;
    std::unique_ptr<AVFrame, Closer> frame_;
    std::unique_ptr<AVPacket, Closer> packet_;
    int stream_ = -1;
    bool drained_ = false;
    std::string error_;
};

// The ffmpeg command's output of one stream of a file, read as it comes: ffmpeg -v error -nostdin
// -i path <args...> -, run without a shell.
class FfmpegOutput {
public:
    FfmpegOutput(const std::string& path, const std::vector<std::string>& args);
    ~FfmpegOutput();
    FfmpegOutput(const FfmpegOutput&) = delete;
    FfmpegOutput& operator=(const FfmpegOutput&) = delete;

    bool running() const { return fd_ >= 0; }
    // Exactly out.size() bytes; false at the end of the output (a partial block included).
    bool read(std::vector<std::uint8_t>& out);

private:
    int pid_ = 0;
    int fd_ = -1;
};

// FFmpeg's pictures by frame slot, as BGRA from the ffmpeg command's own conversion (its colour
// policy, not a copy of the platform's). The slots come from decoding the stream here: a
// picture's slot is its best-effort timestamp less the decoder's delay (the previous slot + 1
// without one); a slot without a picture of its own holds the last picture before it, and slots
// before the first picture show the first. The command, run without frame-rate conversion, gives
// the same pictures in the same order, one for each decoded here.
class ReferencePictures {
public:
    explicit ReferencePictures(std::string path);
    ~ReferencePictures();
    ReferencePictures(const ReferencePictures&) = delete;
    ReferencePictures& operator=(const ReferencePictures&) = delete;

    const std::string& error() const { return error_; }
    // The picture for slot n (decoding on, or from the start again for an earlier slot); null when
    // the stream has no picture. BGRA rows pitch() bytes apart, top row first.
    const std::uint8_t* pictureAt(std::int64_t n);
    int width() const { return width_; }
    int height() const { return height_; }
    std::ptrdiff_t pitch() const { return pitch_; }
    std::int64_t pictureNumber() const { return current_.number; }  // in output order, from 0

private:
    struct Picture {
        std::int64_t slot = -1, number = -1;
        std::vector<std::uint8_t> pixels;
    };
    bool decodeNext(Picture* into);
    void restart();

    std::string path_;
    std::unique_ptr<DecodedStream> stream_;
    std::unique_ptr<FfmpegOutput> command_;
    Picture current_, pending_;
    bool pendingValid_ = false;
    std::int64_t decoded_ = 0;
    std::int64_t lastSlot_ = -1;
    int width_ = 0, height_ = 0;
    std::ptrdiff_t pitch_ = 0;
    std::string error_;
};

// FFmpeg's audio as interleaved floats, read on in runs: PCM widened losslessly (the file's
// samples), anything else decoded and converted to 16 bits first, as `ffmpeg -c:a pcm_s16le` does.
class ReferenceAudio {
public:
    explicit ReferenceAudio(const std::string& path);
    ~ReferenceAudio();
    ReferenceAudio(const ReferenceAudio&) = delete;
    ReferenceAudio& operator=(const ReferenceAudio&) = delete;

    const std::string& error() const { return error_; }
    int channels() const { return channels_; }
    bool pcm() const { return pcm_; }
    std::string codecName() const;
    // The next up to count frames (fewer at the end), interleaved.
    std::vector<float> read(std::int64_t count);

private:
    std::unique_ptr<DecodedStream> stream_;
    // A resampler from frame's layout, rate and format to the stream's (false when none is made).
    bool resamplerFor(const AVFrame& frame);

    SwrContext* resampler_ = nullptr;
    int inChannels_ = 0, inRate_ = 0, inFormat_ = -1;  // what resampler_ converts from
    // The stream's layout (a native mask, 0 for the default of channels_) and rate, as opened: the
    // decoder's own follow each frame.
    std::uint64_t outMask_ = 0;
    int outRate_ = 0;
    std::vector<float> pending_;
    bool ended_ = false;
    bool pcm_ = false;
    int channels_ = 0;
    std::string error_;
};

}  // namespace halvorn::cli
