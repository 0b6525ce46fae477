/*
 * Decodes a file with FFmpeg's libraries and runs the ffmpeg command beside them, to give
 * reference pictures and sound. For video, the decode here supplies each picture's timestamp and
 * size while the command supplies its pixels through a pipe, so the two must advance together, one
 * block of bytes for each decoded picture. For audio, decoded frames pass through a resampler into
 * a queue of floats, from which callers take runs of the length they want. Errors are kept as text
 * in each object and stop further decoding, so callers look at error() after a null or short
 * result.
 */
#include "hostapp/cli/checks/ffmpeg_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// POSIX leaves this declaration to the program. It hands the command this process's environment,
// PATH included.
extern char** environ;

namespace halvorn::cli {

// FFmpeg's closing functions take the address of a pointer and null it; here that is the local
// copy, as the unique_ptr has already let go of its own.
void DecodedStream::Closer::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void DecodedStream::Closer::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void DecodedStream::Closer::operator()(AVFrame* p) const { av_frame_free(&p); }
void DecodedStream::Closer::operator()(AVPacket* p) const { av_packet_free(&p); }

// Each step that fails leaves its reason in error_ and returns, with the later members still
// empty. Callers must therefore see an empty error() before they use codec().
DecodedStream::DecodedStream(const std::string& path, Kind kind) : frame_(av_frame_alloc()), packet_(av_packet_alloc())
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        error_ = "cannot open the file";
        return;
    }
    // Taken over only after a successful open, since avformat_open_input frees the context itself
    // when it fails.
    format_.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        error_ = "no streams found";
        return;
    }
    const AVMediaType type = kind == Kind::video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format, type, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) {
        error_ = kind == Kind::video ? "no video it can decode" : "no audio it can decode";
        return;
    }
    codec_.reset(avcodec_alloc_context3(decoder));
    // The frame and packet allocated in the initialiser list are checked here together with the
    // codec context.
    if (!codec_ || !frame_ || !packet_ || avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar) < 0) {
        error_ = "out of memory";
        return;
    }
    codec_->thread_count = 1;
    // Tells the decoder the unit of the packets' timestamps, which it cannot learn from the codec
    // parameters.
    codec_->pkt_timebase = format->streams[stream_]->time_base;
    if (avcodec_open2(codec_.get(), decoder, nullptr) < 0) error_ = "cannot open the decoder";
}

DecodedStream::~DecodedStream() = default;

// Asks the decoder first and feeds it only when it wants input, since one packet may yield several
// frames or none.
bool DecodedStream::next()
{
    if (!error_.empty()) return false;
    for (;;) {
        const int received = avcodec_receive_frame(codec_.get(), frame_.get());
        if (received == 0) return true;
        // EAGAIN means that more packets are needed. Once drained there are none to give, and any
        // other code is the end of the stream or an error; all of these end the decode.
        if (received != AVERROR(EAGAIN) || drained_) return false;
        for (;;) {
            const int read = av_read_frame(format_.get(), packet_.get());
            if (read < 0) {
                // The null packet puts the decoder into draining mode, so the frames it still
                // holds for reordering come out on the following receives.
                avcodec_send_packet(codec_.get(), nullptr);
                drained_ = true;
                break;
            }
            const bool ours = packet_->stream_index == stream_;
            // A packet the decoder refuses is skipped, as the ffmpeg command skips it.
            const bool sent = ours && avcodec_send_packet(codec_.get(), packet_.get()) == 0;
            // Each packet read is released, including those of other streams, before the next read
            // fills it again.
            av_packet_unref(packet_.get());
            if (sent) break;
        }
    }
}

// Starts the command with its standard output on a pipe. If the pipe or the start fails, fd_ stays
// -1, which running() and read() take as not running.
FfmpegOutput::FfmpegOutput(const std::string& path, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("-");
    std::vector<char*> argv;
    // The pointers lead into words, which must not change or go away until the spawn has returned.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec keeps the child from inheriting the pipe's own descriptors; the copy made onto
    // its standard output stays open. A read end left open in the child would keep it from
    // noticing that this side has closed.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // What it says about the file is for the verdict to tell.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or read() would wait forever after the command exits
    // instead of seeing the end.
    close(fds[1]);
    if (!spawned) {
        close(fds[0]);
        return;
    }
    pid_ = pid;
    fd_ = fds[0];
}

FfmpegOutput::~FfmpegOutput()
{
    // Closing the pipe ends a command that still writes.
    if (fd_ >= 0) close(fd_);
    // Waiting comes after the close: a command blocked on a full pipe would otherwise never exit.
    // It also reaps the child, so no zombie remains.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

// A pipe hands over what it has, often less than a whole picture, so the reads are added up until
// the block is full.
bool FfmpegOutput::read(std::vector<std::uint8_t>& out)
{
    for (std::size_t done = 0; fd_ >= 0 && done < out.size();) {
        const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

ReferencePictures::ReferencePictures(std::string path) : path_(std::move(path)) { restart(); }

ReferencePictures::~ReferencePictures() = default;

// Neither side can step back, so an earlier slot means opening both again. The size from the first
// run is kept, and the new run's pictures are held to it.
void ReferencePictures::restart()
{
    // Ends and reaps the previous command before another is started.
    command_.reset();
    stream_ = std::make_unique<DecodedStream>(path_, DecodedStream::Kind::video);
    error_ = stream_->error();
    current_ = Picture{};
    pendingValid_ = false;
    decoded_ = 0;
    lastSlot_ = -1;
    if (!error_.empty()) return;
    // The stream is named by the index chosen for the decode here, so that both read the same one
    // in a file with several.
    command_ = std::make_unique<FfmpegOutput>(
        path_, std::vector<std::string>{"-map", "0:" + std::to_string(stream_->index()), "-fps_mode", "passthrough", "-f",
                                        "rawvideo", "-pix_fmt", "bgra"});
    if (!command_->running()) error_ = "the ffmpeg command cannot be run";
}

bool ReferencePictures::decodeNext(Picture* into)
{
    if (!stream_->next()) return false;
    const AVFrame& frame = stream_->frame();
    if (width_ == 0) {
        width_ = frame.width;
        height_ = frame.height;
        pitch_ = 4 * static_cast<std::ptrdiff_t>(width_);
    }
    if (frame.width != width_ || frame.height != height_) {
        error_ = "the pictures change size";
        return false;
    }
    into->pixels.resize(static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height_));
    // Read for each decoded picture, wanted or not, as skipping one would pair all later pictures
    // with the wrong pixels.
    if (!command_->read(into->pixels)) {
        error_ = "the ffmpeg command gave fewer pictures than the stream decodes to";
        return false;
    }
    const std::int64_t stamp = frame.best_effort_timestamp;
    const std::int64_t delay = stream_->codec().has_b_frames;
    // Slots rise strictly. With a delay of 2, stamps 2, 3, 4 give slots 0, 1, 2; if the last slot
    // was 5 and the next stamp less the delay is 5 again, the picture moves to 6.
    into->slot = stamp == AV_NOPTS_VALUE ? lastSlot_ + 1 : std::max(stamp - delay, lastSlot_ + 1);
    lastSlot_ = into->slot;
    into->number = decoded_++;
    return true;
}

// Keeps one picture shown and one read ahead. With pictures in slots 0, 1 and 4, a request for 3
// stops with 1 shown and 4 pending, and returns 1; a request for 4 then takes the pending one
// without decoding.
const std::uint8_t* ReferencePictures::pictureAt(std::int64_t n)
{
    if (!error_.empty()) return nullptr;
    if (current_.slot > n) restart();
    if (!error_.empty()) return nullptr;
    for (;;) {
        if (!pendingValid_) {
            pendingValid_ = decodeNext(&pending_);
            if (!pendingValid_) break;
        }
        // A later picture waits for its slot; slots before the first picture show the first.
        if (pending_.slot > n && current_.slot >= 0) break;
        // Swapping instead of copying also hands the old pixel buffer back for the next picture.
        std::swap(current_, pending_);
        pendingValid_ = false;
    }
    return current_.slot >= 0 ? current_.pixels.data() : nullptr;
}

namespace {
// A layout that gives just a channel count cannot be mapped by the resampler, so the default
// layout for that count stands in.
void copyLayout(AVChannelLayout& to, const AVChannelLayout& from)
{
    if (from.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&to, from.nb_channels);
    else
        av_channel_layout_copy(&to, &from);
}
}  // namespace

ReferenceAudio::ReferenceAudio(const std::string& path)
    : stream_(std::make_unique<DecodedStream>(path, DecodedStream::Kind::audio)), error_(stream_->error())
{
    if (!error_.empty()) return;
    const AVCodecContext& codec = stream_->codec();
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    pcm_ = descriptor != nullptr && std::strncmp(descriptor->name, "pcm_", 4) == 0;
    channels_ = codec.ch_layout.nb_channels;
    // For other kinds of layout the mask stays 0, and resamplerFor takes the default for the
    // channel count.
    if (codec.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) outMask_ = codec.ch_layout.u.mask;
    outRate_ = codec.sample_rate;
}

// Keeps the resampler while layout count, rate and format stay the same, so that its state carries
// over from frame to frame.
bool ReferenceAudio::resamplerFor(const AVFrame& frame)
{
    if (resampler_ != nullptr && frame.ch_layout.nb_channels == inChannels_ && frame.sample_rate == inRate_ &&
        frame.format == inFormat_)
        return true;
    // As the ffmpeg command: the output keeps the stream's layout and rate, and a frame that has
    // another (a false header in a fragment) is mixed and resampled into it by a new resampler.
    swr_free(&resampler_);
    AVChannelLayout in{}, out{};
    copyLayout(in, frame.ch_layout);
    if (outMask_ == 0 || av_channel_layout_from_mask(&out, outMask_) < 0) av_channel_layout_default(&out, channels_);
    // Both output formats are interleaved, so read() needs one output plane whatever the layout of
    // the input.
    const bool made = swr_alloc_set_opts2(&resampler_, &out, pcm_ ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16, outRate_, &in,
                                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) >= 0 &&
                      swr_init(resampler_) >= 0;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    inChannels_ = frame.ch_layout.nb_channels;
    inRate_ = frame.sample_rate;
    inFormat_ = frame.format;
    // An allocated but uninitialised resampler is freed, so that a non-null pointer means a usable
    // one and the reuse test above can rely on it.
    if (!made) swr_free(&resampler_);
    return made;
}

ReferenceAudio::~ReferenceAudio() { swr_free(&resampler_); }

// Looks at the stream's error because codec() has nothing to refer to when the open failed; a
// later conversion error leaves the name available.
std::string ReferenceAudio::codecName() const { return stream_->error().empty() ? avcodec_get_name(stream_->codec().codec_id) : ""; }

// Decodes until the queue holds enough and leaves the surplus for the next call. With 1024-frame
// stereo frames, a request for 1500 takes two of them, returns 3000 values and keeps 1096.
std::vector<float> ReferenceAudio::read(std::int64_t count)
{
    const auto wanted = static_cast<std::size_t>(count) * static_cast<std::size_t>(channels_);
    while (error_.empty() && !ended_ && pending_.size() < wanted) {
        if (!stream_->next()) {
            ended_ = true;
            break;
        }
        const AVFrame& frame = stream_->frame();
        if (!resamplerFor(frame)) {
            error_ = "no conversion of the samples";
            break;
        }
        // An upper bound for this input, counting what the resampler still holds. The buffer
        // allows 4 bytes a value, which fits a float and is twice what a 16-bit sample needs.
        const int room = swr_get_out_samples(resampler_, frame.nb_samples);
        std::vector<std::uint8_t> out(static_cast<std::size_t>(std::max(room, 0)) * static_cast<std::size_t>(channels_) * 4);
        std::uint8_t* planes[1] = {out.data()};
        const int converted = swr_convert(resampler_, planes, room, const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted < 0) {
            error_ = "the samples could not be converted";
            break;
        }
        const auto values = static_cast<std::size_t>(converted) * static_cast<std::size_t>(channels_);
        for (std::size_t i = 0; i < values; ++i) {
            if (pcm_) {
                float v;
                std::memcpy(&v, out.data() + 4 * i, 4);
                pending_.push_back(v);
            } else {
                std::int16_t v;
                std::memcpy(&v, out.data() + 2 * i, 2);
                // Scales by 1/32768, which a float holds exactly: -32768 becomes -1.0 and 16384
                // becomes 0.5, so the samples can be compared bit for bit.
                pending_.push_back(static_cast<float>(v) * 0x1p-15f);
            }
        }
    }
    // At the end of the stream or after an error the queue may hold less than was asked for, and
    // the run is then shorter or empty.
    const std::size_t taken = std::min(wanted, pending_.size());
    std::vector<float> run(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    return run;
}

}  // namespace halvorn::cli
