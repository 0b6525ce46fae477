/*
 * Picks the video stream to decode and gathers the facts about it that stay fixed while the file
 * is open. videoFacts() hands learnVideo() to the file's facts, which runs it on the parked
 * demuxer or on one opened for the purpose. The choice of stream comes first, because it decides
 * whether the packets must be read through.
 */
#include "engine/video/video_facts.h"

#include <new>

#include "platform/dshow.h"

namespace platform_impl {

HRESULT chooseVideoStream(AVFormatContext* demuxer, VideoFacts& out) noexcept
{
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) return VFW_E_NOT_CONNECTED;
    const AVStream* st = demuxer->streams[stream];
    // Later code divides by the time base and sizes its buffers from the dimensions, so a stream
    // without positive values is refused here.
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0)
        return VFW_E_NOT_CONNECTED;
    out.stream = stream;
    out.codec = codec;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec->id);
    // A codec without a descriptor counts as not intra-only.
    out.intra = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
    out.width = st->codecpar->width;
    out.height = st->codecpar->height;
    out.timeBase = st->time_base;
    Palette base;
    out.palettized = formatPalette(*st->codecpar, base);
    if (out.palettized) out.palettes.setBase(base);
    return S_OK;
}

namespace {

// Learns on the parked demuxer where it can: the table from the index, else from a pass over the
// packets from the first on.
HRESULT learnVideo(FileFacts::Learning& file, std::unique_ptr<StreamFacts>& out) noexcept
{
    FormatContextPtr own;
    bool moved = false;
    AVFormatContext* demuxer = file.parked(moved);
    if (demuxer == nullptr) {
        if (const HRESULT hr = file.openSearched(own); FAILED(hr)) return hr;
        demuxer = own.get();
    }
    std::unique_ptr<VideoFacts> facts(new (std::nothrow) VideoFacts);
    if (!facts) return E_OUTOFMEMORY;
    if (const HRESULT hr = chooseVideoStream(demuxer, *facts); FAILED(hr)) return hr;
    // A palettized stream needs the pass even when it has an index.
    const bool scan = !FrameTable::indexed(demuxer, facts->stream) || facts->palettized;
    if (scan && !own && moved) {
        // The pass must start at the first packet, which the parked demuxer has left.
        if (const HRESULT hr = file.openSearched(own); FAILED(hr)) return hr;
        demuxer = own.get();
    }
    if (const HRESULT hr =
            FrameTable::build(demuxer, facts->stream, facts->table, facts->palettized ? &facts->palettes : nullptr);
        FAILED(hr))
        return hr;
    // A demuxer opened here is handed over to the file, along with whether the pass has moved it;
    // a parked one that was read through is only reported as moved.
    if (own) {
        file.park(std::move(own), scan);
    } else if (scan) {
        file.movedParked();
    }
    out = std::move(facts);
    return S_OK;
}

}  // namespace

HRESULT videoFacts(FileFacts& file, const VideoFacts*& out) noexcept
{
    return file.facts(FileFacts::Part::video, learnVideo, out);
}

}  // namespace platform_impl
