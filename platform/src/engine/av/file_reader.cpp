/*
 * Feeds libavformat from a file descriptor through read and seek callbacks. The AVIOContext
 * carries a Descriptor as its opaque pointer; the callbacks share the position kept there, and the
 * closer frees everything through it. A demuxer using such a reader is closed first, its reader
 * after it.
 */
#include "engine/av/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "engine/av/ffmpeg_util.h"
#include "engine/tuning.h"

namespace platform_impl {
namespace {

struct Descriptor {
    int fd;
    std::int64_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) noexcept
{
    auto* file = static_cast<Descriptor*>(opaque);
    ssize_t got;
    do {
        // pread leaves the descriptor's own offset alone, so position is the only record of where
        // the next read starts.
        got = pread(file->fd, buffer, static_cast<std::size_t>(size), file->position);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(errno);
    // A read callback reports the end as AVERROR_EOF, not as 0 bytes.
    if (got == 0) return AVERROR_EOF;
    file->position += got;
    return static_cast<int>(got);
}

std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) noexcept
{
    auto* file = static_cast<Descriptor*>(opaque);
    struct stat st {};
    // AVSEEK_FORCE is a flag that may be mixed into whence; it is masked out so that the cases
    // match.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return fstat(file->fd, &st) == 0 ? st.st_size : AVERROR(errno);
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += file->position;
        break;
    case SEEK_END:
        if (fstat(file->fd, &st) != 0) return AVERROR(errno);
        offset += st.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // An offset past the end is accepted: the next read there gets 0 bytes and reports the end.
    if (offset < 0) return AVERROR(EINVAL);
    file->position = offset;
    return offset;
}

}  // namespace

int openFileReader(const std::string& path, AVIOContext** out) noexcept
{
    *out = nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return AVERROR(errno);
    auto* file = new (std::nothrow) Descriptor{fd};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    AVIOContext* io = file != nullptr && buffer != nullptr
                          ? avio_alloc_context(buffer, kBufferBytes, 0, file, readPacket, nullptr, seekTo)
                          : nullptr;
    if (io == nullptr) {
        // Either pointer may be null here; av_free and delete both accept that.
        av_free(buffer);
        delete file;
        close(fd);
        return AVERROR(ENOMEM);
    }
    *out = io;
    return 0;
}

void closeFileReader(AVIOContext** io) noexcept
{
    if (*io == nullptr) return;
    auto* file = static_cast<Descriptor*>((*io)->opaque);
    // Freed through the context, not through the pointer first allocated, because libavformat may
    // have replaced the buffer. avio_context_free does not free it.
    av_freep(&(*io)->buffer);
    avio_context_free(io);
    close(file->fd);
    delete file;
}

void FormatContextCloser::operator()(AVFormatContext* p) const noexcept
{
    // Fetched before the close, which frees p. With AVFMT_FLAG_CUSTOM_IO set, avformat_close_input
    // leaves pb to its owner.
    AVIOContext* reader = p != nullptr && (p->flags & AVFMT_FLAG_CUSTOM_IO) != 0 ? p->pb : nullptr;
    avformat_close_input(&p);
    closeFileReader(&reader);
}

}  // namespace platform_impl
