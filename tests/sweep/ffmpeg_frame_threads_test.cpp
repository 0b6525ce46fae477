// libavcodec 5.1's frame threads alone, without the platform: the sweep's MPEG-4 clip decoded on
// four frame threads while the n-th allocation after the decoder's open fails, each n in a child
// process of its own. For some n every thread of the decoder ends up waiting on another's
// condition: here avcodec_send_packet never returns (n = 117 with Debian's 5.1.9; in a session
// the same wait shows at avcodec_free_context). The test stops at the first such n and expects
// one; should a libavcodec without the fault come, it fails, and the README's note on the hang
// can go. HALVORN_SWEEP_FIRST and HALVORN_SWEEP_TIMEOUT as for the session's sweep.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "tests/sweep/alloc_fail.h"
#include "tests/sweep/child_process.h"
#include "tests/sweep/sweep_clip.h"

namespace {

constexpr long long kLastTried = 3000;

struct Decoded {
    bool failureMade = false;
};

// Opens and reads the clip with no failure, then decodes every packet and flushes with the n-th
// allocation failing; the release comes after the interposer is disarmed.
Decoded decodeWithFailure(const std::string& path, long long n)
{
    Decoded result;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return result;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::vector<AVPacket*> packets;
    for (AVPacket* packet = av_packet_alloc(); packet != nullptr && av_read_frame(format, packet) >= 0; packet = av_packet_alloc()) {
        if (packet->stream_index == stream) packets.push_back(packet);
        else av_packet_free(&packet);
    }
    const AVCodec* codec = avcodec_find_decoder(format->streams[stream]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
    decoder->thread_count = 4;
    decoder->thread_type = FF_THREAD_FRAME;
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(decoder, codec, nullptr) == 0) {
        alloc_fail::arm(n);
        for (AVPacket* packet : packets) {
            avcodec_send_packet(decoder, packet);
            while (avcodec_receive_frame(decoder, frame) == 0) av_frame_unref(frame);
        }
        avcodec_send_packet(decoder, nullptr);
        while (avcodec_receive_frame(decoder, frame) == 0) av_frame_unref(frame);
        result.failureMade = alloc_fail::disarm();
    }
    avcodec_free_context(&decoder);
    av_frame_free(&frame);
    for (AVPacket*& packet : packets) av_packet_free(&packet);
    avformat_close_input(&format);
    return result;
}

TEST(FfmpegFrameThreads, AFailedAllocationCanLeaveEveryFrameThreadWaiting)
{
    if (!alloc_fail::available()) GTEST_SKIP() << "the interposer is not in this build";
    const std::string path = avigen::clipPath(halvorn_test::sweepClip(avigen::Video::Mpeg4));
    const auto hangAfter = std::chrono::seconds(halvorn_test::environmentNumber("HALVORN_SWEEP_TIMEOUT", 2));
    long long firstHang = 0, crashes = 0, n = halvorn_test::environmentNumber("HALVORN_SWEEP_FIRST", 1);
    for (; n <= kLastTried && firstHang == 0; ++n) {
        Decoded decoded;
        bool crashed = false, hung = false;
        halvorn_test::inChild(decoded, hangAfter, crashed, hung, [&] { return decodeWithFailure(path, n); });
        if (hung) firstHang = n;
        crashes += crashed;
        if (!hung && !crashed && !decoded.failureMade) break;  // past the last allocation
    }
    std::printf("  tried n up to %lld: first hang at n = %lld, crashes %lld\n", n - 1, firstHang, crashes);
    EXPECT_NE(firstHang, 0) << "libavcodec no longer hangs here";
    EXPECT_EQ(crashes, 0);
}

}  // namespace
