/*
 * Builds a stream's sorted list of keyframe chunks and its frame count, then answers which
 * keyframe a decode must start from. build() takes the chunks from the demuxer's index when
 * indexed() accepts it, and otherwise reads every packet; the same loop collects palette changes
 * when the caller wants them.
 */
#include "engine/video/frame_table.h"

#include <algorithm>

#include "seams/counters.h"

namespace platform_impl {

bool FrameTable::indexed(AVFormatContext* format, int stream) noexcept
{
    return avformat_index_get_entries_count(format->streams[stream]) > 1;
}

HRESULT FrameTable::build(AVFormatContext* format, int stream, FrameTable& out, PaletteTimeline* palettes) noexcept
{
    seams::count(seams::Counter::frameTableBuilds);
    try {
        AVStream* st = format->streams[stream];
        // Filled apart and moved into out at the end, so a failure leaves out as it was; palettes,
        // however, is written during the pass.
        FrameTable table;
        std::int64_t lastChunk = -1;
        const int entries = avformat_index_get_entries_count(st);
        table.scanned_ = !indexed(format, stream);
        if (!table.scanned_) {
            for (int i = 0; i < entries; ++i) {
                const AVIndexEntry* e = avformat_index_get_entry(st, i);
                if (e == nullptr) continue;
                if (e->flags & AVINDEX_KEYFRAME) table.keyframes_.push_back(e->timestamp);
                lastChunk = std::max(lastChunk, e->timestamp);
            }
        }
        if (table.scanned_ || palettes != nullptr) {
            PacketPtr packet(av_packet_alloc());
            if (!packet) return E_OUTOFMEMORY;
            // Any negative result ends the pass, a read error as well as the end of the file.
            while (av_read_frame(format, packet.get()) >= 0) {
                if (packet->stream_index == stream && packet->dts != AV_NOPTS_VALUE) {
                    if (table.scanned_) {
                        if (packet->flags & AV_PKT_FLAG_KEY) table.keyframes_.push_back(packet->dts);
                        lastChunk = std::max(lastChunk, packet->dts);
                    }
                    std::size_t size = 0;
                    if (const std::uint8_t* colours = av_packet_get_side_data(packet.get(), AV_PKT_DATA_PALETTE, &size);
                        colours != nullptr && palettes != nullptr)
                        palettes->note(packet->dts, colours, size);
                }
                av_packet_unref(packet.get());
            }
        }
        // keyframeAtOrBefore() searches by halves and needs ascending order.
        std::sort(table.keyframes_.begin(), table.keyframes_.end());
        table.lastDataChunk_ = lastChunk;
        // With 100 frames in the header and chunk 59 the last found, a scanned file counts 60
        // frames, an indexed one 100.
        table.frameCount_ = st->nb_frames > 0 ? st->nb_frames : lastChunk + 1;
        // Without an index the file is most likely cut short (its index sits at the end): the
        // frames are those whose data the pass found, not what the header promises.
        if (table.scanned_ && lastChunk >= 0) table.frameCount_ = std::min(table.frameCount_, lastChunk + 1);
        out = std::move(table);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

std::int64_t FrameTable::keyframeAtOrBefore(std::int64_t chunk) const noexcept
{
    // With keyframes 0, 12 and 24, chunk 13 gives 12 and chunk 24 gives 24 itself.
    auto it = std::upper_bound(keyframes_.begin(), keyframes_.end(), chunk);
    if (it == keyframes_.begin()) return 0;
    return *(it - 1);
}

}  // namespace platform_impl
