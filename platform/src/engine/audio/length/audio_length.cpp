#include "engine/audio/length/audio_length.h"

#include <algorithm>

#include "engine/audio/length/aac_frames.h"
#include "engine/audio/length/adpcm_blocks.h"
#include "engine/audio/length/ac3_frames.h"
#include "engine/audio/length/mpeg_audio_frames.h"
#include "engine/av/decoder_open.h"
#include "platform/amstream.h"

namespace platform_impl {

namespace {
// The bytes of the stream's chunks by the demuxer's index; -1 without one.
std::int64_t indexedBytes(const AVStream& stream) noexcept
{
    AVStream* st = const_cast<AVStream*>(&stream);  // the index getters take a non-const stream
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 1) return -1;
    std::int64_t bytes = 0;
    for (int i = 0; i < entries; ++i)
        if (const AVIndexEntry* e = avformat_index_get_entry(st, i); e != nullptr) bytes += e->size;
    return bytes;
}
}  // namespace

HRESULT passThroughLength(const AVStream& stream, DecodeLoop& loop, std::uint32_t frameBytes, std::int64_t& frames) noexcept
{
    // Some muxers count chunks in dwLength, or one frame short: the bytes are the stream's. Where
    // the index holds at least the header's count, its bytes are; otherwise (no index, one built
    // from the packets read so far, or a header that promises more) only reading tells.
    if (const std::int64_t indexed = indexedBytes(stream); stream.nb_frames > 0 && indexed / frameBytes >= stream.nb_frames) {
        frames = indexed / frameBytes;
        return S_OK;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    std::int64_t bytes = 0;
    HRESULT hr;
    while ((hr = loop.readPacket(packet.get())) == S_OK) bytes += packet->size;
    frames = bytes / frameBytes;
    return FAILED(hr) ? hr : S_OK;
}

namespace {

// What the packets have told so far, beyond the stream's parameters.
struct PacketRule {
    const AVCodecParameters& par;
    int rawAacFrames = 0;  // AAC without ADTS headers: the sample frames of each access unit
    std::int64_t lastPts = AV_NOPTS_VALUE;
};

// A frame's header as the decoder reads it: false where it would not take one there.
bool readHeader(AVCodecID codec, const std::uint8_t* data, std::size_t size, int& bytes, int& sampleFrames,
                int& sampleRate, int& channels) noexcept
{
    if (codec == AV_CODEC_ID_MP3) {
        MpegAudioFrame frame;
        if (!readMpegAudioHeader(data, size, frame)) return false;
        bytes = frame.bytes, sampleFrames = frame.sampleFrames, sampleRate = frame.sampleRate, channels = frame.channels;
        return true;
    }
    if (codec == AV_CODEC_ID_AAC) {
        // Main, LC and LTP, one block a frame; the decoder's end of the block must be the frame's,
        // or it would take what follows for another.
        AdtsFrame frame;
        if (!readAdtsHeader(data, size, frame) || frame.rawBlocks != 1 || frame.objectType == 3 ||
            static_cast<std::size_t>(frame.bytes) > size ||
            !looksLikeWholeRawBlock(data + frame.headerBytes, static_cast<std::size_t>(frame.bytes - frame.headerBytes)))
            return false;
        bytes = frame.bytes, sampleFrames = AdtsFrame::kSampleFrames, sampleRate = frame.sampleRate, channels = frame.channels;
        return true;
    }
    Ac3Frame frame;
    if (!readAc3Header(data, size, frame)) return false;
    bytes = frame.bytes, sampleFrames = Ac3Frame::kSampleFrames, sampleRate = frame.sampleRate, channels = frame.channels;
    return true;
}

// The sample frames of a packet of whole frames of the stream's format, or -1.
std::int64_t packetFrames(const AVPacket& packet, PacketRule& rule) noexcept
{
    const AVCodecParameters& par = rule.par;
    std::int64_t frames = 0;
    const std::uint8_t* data = packet.data;
    std::size_t left = packet.size > 0 ? static_cast<std::size_t>(packet.size) : 0;
    if (left == 0) return -1;  // an empty packet would be taken for the end by the decoder
    if (par.codec_id == AV_CODEC_ID_ADPCM_MS || par.codec_id == AV_CODEC_ID_ADPCM_IMA_WAV)
        return adpcmPacketFrames(par.codec_id == AV_CODEC_ID_ADPCM_MS ? AdpcmKind::Microsoft : AdpcmKind::Ima, data, left,
                                 par.ch_layout.nb_channels, par.block_align, par.bits_per_coded_sample);
    if (rule.rawAacFrames > 0) {
        // One access unit a chunk: the chunks are numbered one by one, as where each is a frame.
        if (packet.pts == AV_NOPTS_VALUE || (rule.lastPts != AV_NOPTS_VALUE && packet.pts != rule.lastPts + 1) ||
            !looksLikeWholeRawBlock(data, left))
            return -1;
        rule.lastPts = packet.pts;
        return rule.rawAacFrames;
    }
    while (left > 0) {
        int bytes = 0, sampleFrames = 0, sampleRate = 0, channels = 0;
        if (!readHeader(par.codec_id, data, left, bytes, sampleFrames, sampleRate, channels) ||
            sampleRate != par.sample_rate || channels != par.ch_layout.nb_channels || bytes <= 0 ||
            static_cast<std::size_t>(bytes) > left)
            return -1;
        frames += sampleFrames;
        data += bytes;
        left -= static_cast<std::size_t>(bytes);
    }
    return frames;
}

// The sample frames a fresh decoder makes of packet alone, all at the stream's rate, or -1 (a
// refusal, another rate, or no decoder).
std::int64_t framesDecodedAlone(const AVStream& stream, const AVPacket& packet) noexcept
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr) return -1;
    CodecContextPtr decoder;
    FramePtr frame(av_frame_alloc());
    PacketPtr alone(av_packet_clone(&packet));
    if (!frame || !alone ||
        FAILED(openDecoder(*codec, *stream.codecpar, stream.time_base, DecoderThreads{}, E_FAIL, decoder)))
        return -1;
    std::int64_t frames = 0;
    for (AVPacket* next = alone.get();; next = nullptr) {  // the packet, then the flush
        const HRESULT hr = decodeOne(*decoder, next, *frame);
        if (FAILED(hr)) return -1;
        if (hr == S_FALSE) {
            if (next == nullptr) return frames;  // all given out
            continue;
        }
        const bool sameRate = frame->sample_rate == stream.codecpar->sample_rate;
        frames += frame->nb_samples;
        av_frame_unref(frame.get());
        if (!sameRate) return -1;
    }
}

// AAC's first packet, decoded alone, says what each access unit gives: the decoder settles whether
// SBR doubles the rate and the samples with its first frame and keeps to it. Only blocks of 1024
// or 960 at the stream's rate (no SBR) are counted unread; an access unit that opens the stream
// mid-frame or two in one packet leave it to decoding. false when only decoding tells.
bool readAacStart(const AVStream& stream, const AVPacket& first, PacketRule& rule) noexcept
{
    const std::int64_t decoded = framesDecodedAlone(stream, first);
    if (decoded <= 0) return false;
    if (first.size >= 2 && first.data[0] == 0xFF && (first.data[1] & 0xF0) == 0xF0)
        return packetFrames(first, rule) == decoded;  // ADTS: each frame's header
    if (decoded != 1024 && decoded != 960) return false;
    rule.rawAacFrames = static_cast<int>(decoded);
    return true;
}

}  // namespace

bool packetsMayTellLength(const AVCodecParameters& par) noexcept
{
    switch (par.codec_id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_ADPCM_IMA_WAV: return true;
    default: return false;
    }
}

HRESULT packetLength(const AVStream& stream, DecodeLoop& loop, std::int64_t& frames, bool& known) noexcept
{
    known = false;
    frames = 0;
    if (!packetsMayTellLength(*stream.codecpar)) return S_OK;
    PacketPtr packet(av_packet_alloc());
    if (!packet) return E_OUTOFMEMORY;
    PacketRule rule{*stream.codecpar};
    bool first = true;
    HRESULT hr;
    while ((hr = loop.readPacket(packet.get())) == S_OK) {
        if (first && stream.codecpar->codec_id == AV_CODEC_ID_AAC && !readAacStart(stream, *packet, rule)) return S_OK;
        first = false;
        const std::int64_t inPacket = packetFrames(*packet, rule);
        if (inPacket < 0) return S_OK;
        frames += inPacket;
    }
    if (FAILED(hr)) return hr;
    known = true;
    return S_OK;
}

}  // namespace platform_impl
