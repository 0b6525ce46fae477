/*
 * Hands video decoders the planes of their pictures from up to four buffer pools, one per plane,
 * all cut for a single picture layout. A decoder's request arrives in getBuffer, which passes it
 * to libavcodec's default or on to fill; fill rebuilds the pools when the format or size differs
 * from the last picture's, then takes one buffer per plane. A pool with no free buffer calls
 * allocate, which maps new pages unless trim is emptying the pools. fill and trim hold the same
 * mutex, which guards the layout, the pools and the draining flag.
 */
#include "picture_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace platform_impl {
namespace {

// What libavcodec adds to a plane's size (16 and its stride alignment, at most 64).
constexpr std::size_t kPlanePadding = 16 + 64 - 1;

// The mapping's length travels in the opaque pointer, since munmap needs it and a buffer's free
// callback gets only opaque and data.
void unmap(void* opaque, std::uint8_t* data) noexcept { munmap(data, reinterpret_cast<std::size_t>(opaque)); }

AVBufferRef* mapZeroed(std::size_t size) noexcept
{
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Out of mappings (vm.max_map_count) or address space: libavcodec's own way, zero-filled.
    if (data == MAP_FAILED) return av_buffer_allocz(size);
    AVBufferRef* buffer =
        av_buffer_create(static_cast<std::uint8_t*>(data), size, unmap, reinterpret_cast<void*>(size), 0);
    // Without a buffer nothing owns the mapping yet, so it is undone here and the caller sees
    // null.
    if (buffer == nullptr) munmap(data, size);
    return buffer;
}

// The whole pages inside [data, data + size): a buffer libavcodec allocated (no mapping to be had)
// shares its first and last page with others.
void discardPages(std::uint8_t* data, std::size_t size) noexcept
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end down. With 4096-byte pages, 10000 bytes at address 10000
    // give begin 12288 and end 16384, so one page is dropped. A range holding no whole page gives
    // end <= begin and is left alone.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace

PicturePool::~PicturePool() { release(); }

// Runs inside av_buffer_pool_get, which only fill and trim call, both with mutex_ held; that is
// why draining_ is read without a lock of its own.
AVBufferRef* PicturePool::allocate(void* opaque, std::size_t size) noexcept
{
    return static_cast<PicturePool*>(opaque)->draining_ ? nullptr : mapZeroed(size);
}

void PicturePool::trim() noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    draining_ = true;  // av_buffer_pool_get answers null once the free list is empty
    for (int i = 0; i < 4; ++i) {
        if (pools_[i] == nullptr) continue;
        std::vector<AVBufferRef*> unused;  // held until the free list is empty, then given back
        // A buffer given back inside this loop would return to the free list and be handed out
        // again, so the loop would not end; hence the vector. Discarding loses the contents, which
        // no picture refers to any more.
        while (AVBufferRef* buffer = av_buffer_pool_get(pools_[i])) {
            discardPages(buffer->data, buffer->size);
            try {
                unused.push_back(buffer);
            } catch (...) {
                // This buffer did not get into the vector, so it is returned by hand. The rest of
                // this plane's free buffers keep their pages, and the next plane is still tried.
                av_buffer_unref(&buffer);
                break;
            }
        }
        for (AVBufferRef*& buffer : unused) av_buffer_unref(&buffer);
    }
    draining_ = false;
}

void PicturePool::release() noexcept
{
    // av_buffer_pool_uninit accepts a null pool and nulls the pointer, so release can run
    // repeatedly, and a null entry means no pool for that plane.
    for (AVBufferPool*& pool : pools_) av_buffer_pool_uninit(&pool);  // freed with their last buffer
}

void PicturePool::attach(AVCodecContext* decoder) noexcept
{
    // decoder->codec has to be set by now. From here on the context's opaque belongs to the pool:
    // getBuffer casts it back.
    if ((decoder->codec->capabilities & AV_CODEC_CAP_DR1) == 0) return;
    decoder->opaque = this;
    decoder->get_buffer2 = getBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
    decoder->thread_safe_callbacks = 1;  // else frame threads wait for the caller's thread to allocate
    _Pragma("GCC diagnostic pop")
#endif
}

int PicturePool::getBuffer(AVCodecContext* decoder, AVFrame* frame, int flags) noexcept
{
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // desc is null for a format libavutil does not know, so it is tested before its flags are
    // read.
    if (decoder->codec_type != AVMEDIA_TYPE_VIDEO || desc == nullptr ||
        (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)) != 0 || decoder->hw_frames_ctx != nullptr)
        return avcodec_default_get_buffer2(decoder, frame, flags);
    return static_cast<PicturePool*>(decoder->opaque)->fill(decoder, frame);
}

int PicturePool::fill(AVCodecContext* decoder, AVFrame* frame) noexcept
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The initial layout has format -1, which getBuffer has already turned away, so the first
    // picture always builds the pools.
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
            // Adds the lowest set bit of w, so w is divisible by a higher power of two each pass.
            // With one byte a pixel and an alignment of 64, 1928 goes to 1936, 1952 and then 1984
            // = 31 * 64. w grows once more after the pass that fits, but only the linesizes are
            // used from there.
            w += w & ~(w - 1);
            unaligned = false;
            for (int i = 0; i < 4; ++i) unaligned |= strideAlign[i] > 0 && layout.linesize[i] % strideAlign[i] != 0;
        }
        std::ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) linesizes[i] = layout.linesize[i];
        std::size_t sizes[4] = {};
        if (const int ret = av_image_fill_plane_sizes(sizes, format, h, linesizes); ret < 0) return ret;
        // Everything that can fail on the new layout's numbers has passed, so until here an error
        // leaves the old pools and layout in use. Pictures still holding old buffers keep them.
        release();
        for (int i = 0; i < 4; ++i) {
            if (sizes[i] == 0) continue;
            layout.size[i] = sizes[i] + kPlanePadding;
            pools_[i] = av_buffer_pool_init2(layout.size[i], this, allocate, nullptr);
            if (pools_[i] == nullptr) {
                release();
                // An empty layout matches no picture, so the next request tries to build the pools
                // again instead of finding none for a layout that looks current.
                layout_ = Layout{};
                return AVERROR(ENOMEM);
            }
        }
        layout_ = layout;
    }
    // Stops at the first plane without a pool, which relies on the used planes being numbered from
    // 0 without gaps.
    for (int i = 0; i < 4 && pools_[i] != nullptr; ++i) {
        frame->buf[i] = av_buffer_pool_get(pools_[i]);
        if (frame->buf[i] == nullptr) {
            // If plane 2 fails, planes 0 and 1 go back to their pools, so a failed call leaves no
            // references in the frame.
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
