// decodeOne, one packet through a decoder no demuxer feeds (the side-by-side workers'): a decoder
// that refuses the packet with EAGAIN, because it still holds pictures of packets before, gives
// that packet's own picture once those are out; the packet is never dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/src/engine/av/decode_loop.h"
#include "platform/src/engine/av/decoder_open.h"
#include "platform/src/engine/av/ffmpeg_util.h"
#include "tests/support/avigen.h"

namespace {

using platform_impl::CodecContextPtr;
using platform_impl::FramePtr;
using platform_impl::PacketPtr;

struct InputCloser {
    void operator()(AVFormatContext* p) const noexcept { avformat_close_input(&p); }
};

struct Stream {
    std::unique_ptr<AVFormatContext, InputCloser> demuxer;
    int index = -1;
    std::vector<PacketPtr> packets;  // the video stream's first ones, in file order
};

Stream readPackets(const std::string& path, std::size_t count)
{
    Stream s;
    AVFormatContext* demuxer = nullptr;
    if (avformat_open_input(&demuxer, path.c_str(), nullptr, nullptr) < 0) return s;
    s.demuxer.reset(demuxer);
    if (avformat_find_stream_info(demuxer, nullptr) < 0) return s;
    s.index = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    while (s.index >= 0 && s.packets.size() < count) {
        PacketPtr packet(av_packet_alloc());
        if (av_read_frame(demuxer, packet.get()) < 0) break;
        if (packet->stream_index == s.index) s.packets.push_back(std::move(packet));
    }
    return s;
}

CodecContextPtr openFor(const Stream& s)
{
    const AVStream* st = s.demuxer->streams[s.index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    CodecContextPtr decoder;
    if (codec != nullptr) {
        EXPECT_EQ(platform_impl::openDecoder(*codec, *st->codecpar, st->time_base, {}, E_FAIL, decoder), S_OK);
    }
    return decoder;
}

std::vector<std::uint8_t> lumaOf(const AVFrame& picture)
{
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < picture.height; ++y)
        rows.insert(rows.end(), picture.data[0] + y * picture.linesize[0], picture.data[0] + y * picture.linesize[0] + picture.width);
    return rows;
}

TEST(DecodeOneTest, GivesThePacketsOwnPictureEvenWhereTheDecoderRefusesItFirst)
{
    avigen::ClipOptions options;
    options.video = avigen::Video::Mjpeg;
    options.frames = 4;
    const Stream s = readPackets(avigen::clipPath(options), 3);
    ASSERT_EQ(s.packets.size(), 3u);
    const AVPacket& last = *s.packets[2];

    // The reference: the last packet alone on a fresh decoder.
    CodecContextPtr fresh = openFor(s);
    ASSERT_TRUE(fresh);
    FramePtr expected(av_frame_alloc());
    ASSERT_EQ(avcodec_send_packet(fresh.get(), &last), 0);
    ASSERT_EQ(avcodec_receive_frame(fresh.get(), expected.get()), 0);

    // Each row: how many earlier packets the decoder was sent and gave no picture out for. Two fill
    // it (a picture waiting, a packet waiting): it then refuses the next with EAGAIN.
    const struct {
        const char* name;
        std::size_t heldPackets;
        bool refusesFirst;
    } cases[] = {{"holding nothing", 0, false}, {"holding two pictures' packets", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodecContextPtr decoder = openFor(s);
        ASSERT_TRUE(decoder);
        for (std::size_t i = 0; i < c.heldPackets; ++i) ASSERT_EQ(avcodec_send_packet(decoder.get(), s.packets[i].get()), 0);
        if (c.refusesFirst) {
            ASSERT_EQ(avcodec_send_packet(decoder.get(), &last), AVERROR(EAGAIN));
        }
        PacketPtr packet(av_packet_clone(&last));
        FramePtr picture(av_frame_alloc());
        ASSERT_TRUE(packet && picture);
        ASSERT_EQ(platform_impl::decodeOne(*decoder, packet.get(), *picture), S_OK);
        EXPECT_EQ(lumaOf(*picture), lumaOf(*expected));
        // Nothing more: the flush gives out nothing of the packet's again.
        av_frame_unref(picture.get());
        EXPECT_EQ(platform_impl::decodeOne(*decoder, nullptr, *picture), S_FALSE);
    }
}

}  // namespace
