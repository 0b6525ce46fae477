#include "engine/video/picture_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#include <vector>

#include "engine/tuning.h"
#include "seams/counters.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace platform_impl {
namespace {

// What libavcodec adds to a plane's size (16 and its stride alignment, at most 64).
constexpr std::size_t kPlanePadding = 16 + 64 - 1;

std::size_t pageSize() noexcept
{
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// A block is a run of pages whose first page holds its size; its data starts at the second page.
// Blocks are mapped a run of them at a time (mapBlocks) and unmapped one by one.
struct BlockHeader {
    std::size_t size;  // of its data
    bool used;         // handed out before: no longer the zero pages of a fresh mapping
};

// The whole block's bytes, its first page included.
std::size_t blockLength(std::size_t size) noexcept
{
    const std::size_t page = pageSize();
    return (size + page + page - 1) / page * page;
}

// Maps count blocks of size bytes each in one mapping, into out; 0 when it cannot. A mapping that
// grows (or splits) the process's mappings write-locks them, and every decoding thread faulting in
// the pages of a fresh picture then waits: with the frame cache holding each picture a play
// decodes, a DV play on 14 side-by-side workers mapped three blocks a picture and spent a quarter
// of its time there.
std::size_t mapBlocks(std::size_t size, std::size_t count, std::uint8_t** out) noexcept
{
    const std::size_t length = blockLength(size);
    void* base = mmap(nullptr, length * count, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* block = static_cast<std::uint8_t*>(base) + i * length;
        *reinterpret_cast<BlockHeader*>(block) = BlockHeader{size, false};
        seams::count(seams::Counter::pictureBufferBytes, static_cast<long long>(length));
        out[i] = block + pageSize();
    }
    return count;
}

BlockHeader& headerOf(std::uint8_t* data) noexcept
{
    return *reinterpret_cast<BlockHeader*>(data - pageSize());
}

std::size_t blockSize(std::uint8_t* data) noexcept { return headerOf(data).size; }

void unmapBlock(std::uint8_t* data) noexcept
{
    const std::size_t length = blockLength(blockSize(data));
    munmap(data - pageSize(), length);
    seams::count(seams::Counter::pictureBufferBytes, -static_cast<long long>(length));
}

}  // namespace

struct PicturePool::Kept {
    std::mutex mutex;
    std::vector<std::uint8_t*> blocks;  // of the sizes in sizes
    std::array<std::size_t, 4> sizes{};
    bool keeping = true;
    bool clearing = false;  // a kept block is zeroed, as a fresh mapping is, before it goes out again
    std::atomic<long> refs{1};  // the pool's and every buffer's out

    void drop() noexcept
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        for (std::uint8_t* block : blocks) unmapBlock(block);
        delete this;
    }
    void unmapAll() noexcept
    {
        for (std::uint8_t* block : blocks) unmapBlock(block);
        blocks.clear();
    }
    std::uint8_t* take(std::size_t size) noexcept
    {
        std::uint8_t* block = nullptr;
        bool clear = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            keeping = true;
            // The last kept first: the buffers that came back last are resident (and cached), and
            // a run's untouched buffers, kept since it was mapped, only come in when they run out.
            for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
                if (blockSize(*it) != size) continue;
                block = *it;
                blocks.erase(std::next(it).base());
                clear = clearing;
                break;
            }
        }
        if (block != nullptr) {
            if (std::exchange(headerOf(block).used, true) && clear) std::memset(block, 0, size);
            return block;
        }
        // A run of fresh blocks: the first goes out, the rest are kept for the next pictures.
        std::uint8_t* run[kPictureBlocksMapped];
        const std::size_t wanted = std::clamp<std::size_t>(kPictureMappingBytes / size, 1, kPictureBlocksMapped);
        std::size_t mapped = mapBlocks(size, wanted, run);
        if (mapped == 0 && wanted > 1) mapped = mapBlocks(size, 1, run);  // no room for a run
        if (mapped == 0) return nullptr;
        headerOf(run[0]).used = true;
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 1; i < mapped; ++i) {
            try {
                if (keeping) {
                    blocks.push_back(run[i]);
                    continue;
                }
            } catch (...) {
            }
            unmapBlock(run[i]);  // trimmed meanwhile, or no room to keep it
        }
        return run[0];
    }
    static void comeBack(void* opaque, std::uint8_t* data) noexcept
    {
        auto* kept = static_cast<Kept*>(opaque);
        {
            const std::lock_guard<std::mutex> lock(kept->mutex);
            bool wanted = kept->keeping;
            if (wanted) {
                wanted = false;
                for (const std::size_t size : kept->sizes) wanted |= size != 0 && size == blockSize(data);
            }
            try {
                if (wanted) kept->blocks.push_back(data);
            } catch (...) {
                wanted = false;
            }
            if (!wanted) unmapBlock(data);
        }
        kept->drop();
    }
};

PicturePool::PicturePool() : kept_(new (std::nothrow) Kept) {}

PicturePool::~PicturePool()
{
    if (kept_ == nullptr) return;
    trim();
    kept_->drop();
}

void PicturePool::trim() noexcept
{
    if (kept_ == nullptr) return;
    const std::lock_guard<std::mutex> lock(kept_->mutex);
    kept_->keeping = false;
    kept_->unmapAll();
}

void PicturePool::attach(AVCodecContext* decoder) noexcept
{
    // Without room for its account (out of memory), libavcodec's own buffers.
    if (kept_ == nullptr || (decoder->codec->capabilities & AV_CODEC_CAP_DR1) == 0) return;
    decoder->opaque = this;
    decoder->get_buffer2 = getBuffer;
    {
        // FFV1 leaves a slice it cannot decode, and MJPEG the rows after a cut, as the buffer had
        // them: a reused buffer would show there whichever picture the source decoded in it before.
        const std::lock_guard<std::mutex> lock(kept_->mutex);
        kept_->clearing = decoder->codec_id == AV_CODEC_ID_FFV1 || decoder->codec_id == AV_CODEC_ID_MJPEG;
    }
#if LIBAVCODEC_VERSION_MAJOR < 60
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
    decoder->thread_safe_callbacks = 1;  // else frame threads wait for the caller's thread to allocate
    _Pragma("GCC diagnostic pop")
#endif
}

int PicturePool::getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) noexcept
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    if (decoder->codec_type != AVMEDIA_TYPE_VIDEO || desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) != 0 || decoder->hw_frames_ctx != nullptr)
        return avcodec_default_get_buffer2(decoder, frame, flags);
    const int ret = static_cast<PicturePool*>(decoder->opaque)->fill(decoder, frame);
    // Out of mappings (vm.max_map_count) or address space: libavcodec's own way.
    return ret == AVERROR(ENOMEM) ? avcodec_default_get_buffer2(decoder, frame, flags) : ret;
}

int PicturePool::fill(AVCodecContext* decoder, AVFrame* frame) noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (frame->format != layout_.format || frame->width != layout_.width || frame->height != layout_.height) {
        // libavcodec's own layout: dimensions aligned for the codec, rows widened until every
        // plane's linesize meets the codec's stride alignment.
        Layout layout;
        layout.format = frame->format;
        layout.width = frame->width;
        layout.height = frame->height;
        int w = frame->width, h = frame->height;
        int strideAlign[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(decoder, &w, &h, strideAlign);
        const auto format = static_cast<AVPixelFormat>(frame->format);
        for (bool unaligned = true; unaligned;) {
            if (const int ret = av_image_fill_linesizes(layout.linesize.data(), format, w); ret < 0) return ret;
            w += w & ~(w - 1);
            unaligned = false;
            for (int i = 0; i < 4; ++i) unaligned |= strideAlign[i] > 0 && layout.linesize[i] % strideAlign[i] != 0;
        }
        std::ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) linesizes[i] = layout.linesize[i];
        std::size_t sizes[4] = {};
        if (const int ret = av_image_fill_plane_sizes(sizes, format, h, linesizes); ret < 0) return ret;
        for (int i = 0; i < 4; ++i) layout.size[i] = sizes[i] == 0 ? 0 : sizes[i] + kPlanePadding;
        const std::lock_guard<std::mutex> keptLock(kept_->mutex);
        kept_->unmapAll();  // of the layout before
        kept_->sizes = layout.size;
        layout_ = layout;
    }
    for (int i = 0; i < 4 && layout_.size[i] != 0; ++i) {
        std::uint8_t* block = kept_->take(layout_.size[i]);
        kept_->refs.fetch_add(1, std::memory_order_relaxed);
        frame->buf[i] = block == nullptr ? nullptr
                                         : av_buffer_create(block, layout_.size[i], Kept::comeBack, kept_, 0);
        if (frame->buf[i] == nullptr) {
            if (block != nullptr) Kept::comeBack(kept_, block);
            else kept_->drop();
            for (int j = 0; j < i; ++j) av_buffer_unref(&frame->buf[j]);
            return AVERROR(ENOMEM);
        }
        frame->data[i] = frame->buf[i]->data;
        frame->linesize[i] = layout_.linesize[i];
    }
    frame->extended_data = frame->data;
    return 0;
}

}  // namespace platform_impl
