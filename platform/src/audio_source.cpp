#include "audio_source.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/amstream.h"

namespace platform_impl {
namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;

// Codecs whose packets are the samples themselves.
bool isPassThroughPcm(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return false;
    }
}

struct ChunkHeader {
    char id[4];
    std::uint32_t size;
};
static_assert(sizeof(ChunkHeader) == 8);

bool readHeader(std::istream& in, ChunkHeader& h)
{
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&h), sizeof h));
}

bool isId(const char id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

// The WAVEFORMATEX at the start of stream `stream`'s strf chunk (the demuxer keeps only what it
// parsed of it: a WAVEFORMATEXTENSIBLE comes out of libavformat as its sub-format's tag).
bool readWaveFormat(const std::string& path, int stream, WAVEFORMATEX& out)
{
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "AVI ", 4) != 0)
        return false;
    // hdrl comes first in an AVI file; walk its strl lists in order, one per stream.
    ChunkHeader h{};
    char type[4];
    if (!readHeader(in, h) || !isId(h.id, "LIST") || !in.read(type, 4) || !isId(type, "hdrl"))
        return false;
    const std::uint64_t hdrlEnd = 12 + sizeof h + std::uint64_t{h.size};
    int strl = -1;
    std::uint64_t strlEnd = 0;
    std::uint64_t pos = 12 + sizeof h + 4;
    while (pos + sizeof h <= hdrlEnd) {
        in.seekg(static_cast<std::streamoff>(pos));
        if (!readHeader(in, h))
            return false;
        const std::uint64_t payload = pos + sizeof h;
        if (isId(h.id, "LIST")) {
            if (!in.read(type, 4))
                return false;
            if (isId(type, "strl")) {
                ++strl;
                strlEnd = payload + h.size;
                pos = payload + 4;  // into the list
                continue;
            }
        } else if (isId(h.id, "strf") && strl == stream && payload < strlEnd) {
            if (h.size < 16)
                return false;
            WAVEFORMATEX format{};
            if (!in.read(reinterpret_cast<char*>(&format), std::min<std::uint32_t>(h.size, sizeof format)))
                return false;
            if (h.size < sizeof format)
                format.cbSize = 0;
            out = format;
            return true;
        }
        pos = payload + h.size + (h.size & 1u);
    }
    return false;
}

WAVEFORMATEX pcmFormat(WORD tag, int channels, int rate, int bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.cbSize = 0;
    return f;
}

}  // namespace

void ResamplerFreer::operator()(SwrContext* p) const noexcept { swr_free(&p); }

HRESULT AudioSource::open(const std::string& utf8Path, std::unique_ptr<AudioSource>& out) noexcept
{
    out.reset();
    quietFfmpegLog();
    std::unique_ptr<AudioSource> source(new (std::nothrow) AudioSource());
    if (!source)
        return E_OUTOFMEMORY;
    HRESULT hr = E_FAIL;
    try {
        hr = source->setUp(utf8Path);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_FAIL;
    }
    if (SUCCEEDED(hr))
        out = std::move(source);
    return hr;
}

AudioSource::~AudioSource() = default;

HRESULT AudioSource::setUp(const std::string& utf8Path) noexcept
{
    AVFormatContext* fc = nullptr;
    int ret = avformat_open_input(&fc, utf8Path.c_str(), nullptr, nullptr);
    if (ret < 0)
        return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);
    demuxer_.reset(fc);
    ret = avformat_find_stream_info(fc, nullptr);
    if (ret < 0)
        return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);

    const AVCodec* codec = nullptr;
    for (unsigned i = 0; i < fc->nb_streams && stream_ < 0; ++i) {
        const AVCodecParameters* par = fc->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)
            continue;
        codec = avcodec_find_decoder(par->codec_id);
        if (codec != nullptr)
            stream_ = static_cast<int>(i);
    }
    if (stream_ < 0)
        return VFW_E_NOT_CONNECTED;
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (static_cast<int>(i) != stream_)
            fc->streams[i]->discard = AVDISCARD_ALL;

    AVStream* st = fc->streams[stream_];
    const AVCodecParameters* par = st->codecpar;
    const int channels = par->ch_layout.nb_channels;
    canSeek_ = fc->pb != nullptr && (fc->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return E_OUTOFMEMORY;

    if (isPassThroughPcm(par->codec_id)) {
        const int bits = av_get_bits_per_sample(par->codec_id);
        frameBytes_ = static_cast<std::uint32_t>(channels * bits / 8);
        const WORD tag = par->codec_id == AV_CODEC_ID_PCM_F32LE || par->codec_id == AV_CODEC_ID_PCM_F64LE
                             ? WAVE_FORMAT_IEEE_FLOAT
                             : WAVE_FORMAT_PCM;
        format_ = pcmFormat(tag, channels, par->sample_rate, bits);
        WAVEFORMATEX fromFile{};
        if (readWaveFormat(utf8Path, stream_, fromFile) && fromFile.nChannels == channels &&
            static_cast<int>(fromFile.nSamplesPerSec) == par->sample_rate) {
            if (fromFile.wFormatTag != WAVE_FORMAT_EXTENSIBLE)
                fromFile.cbSize = 0;
            format_ = fromFile;
        }
        if (st->nb_frames > 0) {
            frameCount_ = st->nb_frames;
        } else {
            // No length in the header: add up the packets once.
            std::int64_t bytes = 0;
            while (av_read_frame(fc, packet_.get()) >= 0) {
                if (packet_->stream_index == stream_)
                    bytes += packet_->size;
                av_packet_unref(packet_.get());
            }
            frameCount_ = bytes / frameBytes_;
            return rewind();
        }
        return S_OK;
    }

    decoded_ = true;
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        return E_OUTOFMEMORY;
    ret = avcodec_parameters_to_context(decoder_.get(), par);
    if (ret < 0)
        return statusFromAverror(ret, VFW_E_NOT_CONNECTED);
    decoder_->pkt_timebase = st->time_base;
    ret = avcodec_open2(decoder_.get(), codec, nullptr);
    if (ret < 0)
        return statusFromAverror(ret, VFW_E_NOT_CONNECTED);
    format_ = pcmFormat(WAVE_FORMAT_PCM, channels, par->sample_rate, 16);
    frameBytes_ = format_.nBlockAlign;
    return countDecodedFrames();
}

HRESULT AudioSource::countDecodedFrames() noexcept
{
    std::int64_t frames = 0;
    bool refused = false;
    auto receive = [&] {
        while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
            frames += frame_->nb_samples;
            av_frame_unref(frame_.get());
        }
    };
    while (!refused && av_read_frame(demuxer_.get(), packet_.get()) >= 0) {
        if (packet_->stream_index == stream_) {
            refused = avcodec_send_packet(decoder_.get(), packet_.get()) < 0;
            receive();
        }
        av_packet_unref(packet_.get());
    }
    if (!refused && avcodec_send_packet(decoder_.get(), nullptr) >= 0)
        receive();
    frameCount_ = frames;
    return rewind();
}

std::int64_t AudioSource::duration() const noexcept
{
    // Rounded up, so that duration x rate / 10^7 truncated (how callers get the length back) gives
    // frameCount again; rounding down or to nearest would lose the last frame for most lengths.
    return av_rescale_rnd(frameCount_, kUnitsPerSecond, format_.nSamplesPerSec, AV_ROUND_UP);
}

void AudioSource::resetOutput() noexcept
{
    pending_.clear();
    pendingStart_ = 0;
    skipFrames_ = 0;
    demuxEnded_ = false;
    failure_ = S_OK;
}

HRESULT AudioSource::rewind() noexcept
{
    resetOutput();
    const int ret = av_seek_frame(demuxer_.get(), stream_, 0, AVSEEK_FLAG_BACKWARD);
    if (ret < 0)
        return statusFromAverror(ret, E_FAIL);
    if (decoded_) {
        avcodec_flush_buffers(decoder_.get());
        resampler_.reset();  // made afresh on the next frame, as on the first pass
    }
    return S_OK;
}

HRESULT AudioSource::seek(std::int64_t t) noexcept
{
    const std::int64_t frame = t <= 0 ? 0 : av_rescale_rnd(t, format_.nSamplesPerSec, kUnitsPerSecond, AV_ROUND_DOWN);
    if (frame == 0)
        return rewind();
    if (frame >= frameCount_) {
        resetOutput();
        demuxEnded_ = true;
        return S_OK;
    }
    if (!decoded_)
        return seekPcm(frame);
    const HRESULT hr = rewind();
    skipFrames_ = frame;
    return hr;
}

HRESULT AudioSource::seekPcm(std::int64_t frame) noexcept
{
    resetOutput();
    AVStream* st = demuxer_->streams[stream_];
    const AVRational perSample{1, static_cast<int>(format_.nSamplesPerSec)};
    if (av_seek_frame(demuxer_.get(), stream_, av_rescale_q(frame, perSample, st->time_base), AVSEEK_FLAG_BACKWARD) >= 0) {
        int ret;
        while ((ret = av_read_frame(demuxer_.get(), packet_.get())) >= 0 && packet_->stream_index != stream_)
            av_packet_unref(packet_.get());
        if (ret >= 0) {
            const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
            const std::int64_t landing = pts == AV_NOPTS_VALUE ? -1 : av_rescale_q(pts, st->time_base, perSample);
            if (landing >= 0 && landing <= frame) {
                try {
                    pending_.assign(packet_->data, packet_->data + packet_->size);
                } catch (const std::bad_alloc&) {
                    av_packet_unref(packet_.get());
                    return E_OUTOFMEMORY;
                }
                av_packet_unref(packet_.get());
                skipFrames_ = frame - landing;
                return S_OK;
            }
            av_packet_unref(packet_.get());
        }
    }
    // The landing point is unknown: count from the start instead.
    const HRESULT hr = rewind();
    skipFrames_ = frame;
    return hr;
}

HRESULT AudioSource::convert(const AVFrame& frame) noexcept
{
    if (frame.ch_layout.nb_channels != format_.nChannels || frame.sample_rate != static_cast<int>(format_.nSamplesPerSec))
        return VFW_E_UNSUPPORTED_STREAM;  // the stream changed its layout midway
    if (!resampler_) {
        // The same layout and rate in and out: only the sample format changes.
        AVChannelLayout layout{};
        int ret = av_channel_layout_copy(&layout, &frame.ch_layout);
        SwrContext* swr = nullptr;
        if (ret >= 0)
            ret = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, frame.sample_rate, &layout,
                                      static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        resampler_.reset(swr);
        if (ret >= 0)
            ret = swr_init(swr);
        if (ret < 0) {
            resampler_.reset();
            return statusFromAverror(ret, E_FAIL);
        }
    }
    const int room = swr_get_out_samples(resampler_.get(), frame.nb_samples);
    if (room < 0)
        return E_FAIL;
    const std::size_t used = pending_.size();
    pending_.resize(used + static_cast<std::size_t>(room) * frameBytes_);
    std::uint8_t* outPlanes[1] = {pending_.data() + used};
    const int got = swr_convert(resampler_.get(), outPlanes, room, const_cast<const std::uint8_t**>(frame.extended_data),
                                frame.nb_samples);
    if (got < 0) {
        pending_.resize(used);
        return statusFromAverror(got, E_FAIL);
    }
    pending_.resize(used + static_cast<std::size_t>(got) * frameBytes_);
    return S_OK;
}

HRESULT AudioSource::drainDecoder() noexcept
{
    for (;;) {
        const int ret = avcodec_receive_frame(decoder_.get(), frame_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return S_OK;
        if (ret < 0)
            return statusFromAverror(ret, E_FAIL);
        const HRESULT hr = convert(*frame_);
        av_frame_unref(frame_.get());
        if (FAILED(hr))
            return hr;
    }
}

HRESULT AudioSource::refill() noexcept
{
    if (pendingStart_ == pending_.size()) {
        pending_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    for (;;) {
        const int ret = av_read_frame(demuxer_.get(), packet_.get());
        if (ret == AVERROR_EOF) {
            demuxEnded_ = true;
            if (!decoded_)
                return S_FALSE;
            const int sent = avcodec_send_packet(decoder_.get(), nullptr);
            if (sent < 0 && sent != AVERROR_EOF)
                return statusFromAverror(sent, E_FAIL);
            const HRESULT hr = drainDecoder();
            return FAILED(hr) ? hr : S_FALSE;
        }
        if (ret < 0)
            return statusFromAverror(ret, E_FAIL);
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (!decoded_) {
            pending_.insert(pending_.end(), packet_->data, packet_->data + packet_->size);
            av_packet_unref(packet_.get());
            return S_OK;
        }
        const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (sent < 0)
            return statusFromAverror(sent, E_FAIL);
        return drainDecoder();
    }
}

HRESULT AudioSource::read(std::uint8_t* dst, std::uint32_t capacity, std::uint32_t* actual) noexcept
{
    if (actual == nullptr || (dst == nullptr && capacity > 0))
        return E_POINTER;
    *actual = 0;
    const std::uint32_t want = capacity / frameBytes_ * frameBytes_;
    if (want == 0)
        return E_INVALIDARG;
    std::uint32_t written = 0;
    try {
        for (;;) {
            const std::size_t whole = (pending_.size() - pendingStart_) / frameBytes_ * frameBytes_;
            if (whole > 0 && skipFrames_ > 0) {
                const std::size_t drop = std::min<std::size_t>(whole, static_cast<std::size_t>(skipFrames_) * frameBytes_);
                pendingStart_ += drop;
                skipFrames_ -= static_cast<std::int64_t>(drop / frameBytes_);
                continue;
            }
            if (whole > 0) {
                const std::size_t n = std::min<std::size_t>(whole, want - written);
                std::memcpy(dst + written, pending_.data() + pendingStart_, n);
                pendingStart_ += n;
                written += static_cast<std::uint32_t>(n);
            }
            if (written == want || FAILED(failure_) || demuxEnded_)
                break;
            const HRESULT hr = refill();
            if (FAILED(hr))
                failure_ = hr;
        }
    } catch (const std::bad_alloc&) {
        failure_ = E_OUTOFMEMORY;
    }
    *actual = written;
    if (written > 0)
        return S_OK;
    return FAILED(failure_) ? failure_ : MS_S_ENDOFSTREAM;
}

}  // namespace platform_impl
