// The byte reader under every demuxer of the platform: an AVIOContext over a descriptor of its
// own, read with pread. libavformat's own way to open a path (avio_open, avformat_open_input
// with a file name) crashes inside its URL open when one of its string copies fails for lack of
// memory, so the platform never hands it a path.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avio.h>
}

namespace platform_impl {

// Opens path for reading into *out (seekable, AVSEEK_SIZE answered). 0 or a negative AVERROR.
int openFileReader(const std::string& path, AVIOContext** out) noexcept;
// Frees a reader of openFileReader and closes its descriptor; *io becomes null.
void closeFileReader(AVIOContext** io) noexcept;

}  // namespace platform_impl
