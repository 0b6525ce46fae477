// The WAVEFORMATEX an AVI file's own strf chunk holds for one stream: libavformat keeps only what
// it parsed of it (a WAVEFORMATEXTENSIBLE comes out as its sub-format's tag).
#pragma once

#include <string>

#include "platform/dshow.h"

namespace platform_impl {

// The first 18 bytes of stream `stream`'s strf chunk (cbSize 0 when the chunk is shorter). false
// when the file is no AVI file or the chunk is missing or shorter than 16 bytes.
bool readWaveFormat(const std::string& path, int stream, WAVEFORMATEX& out);

}  // namespace platform_impl
