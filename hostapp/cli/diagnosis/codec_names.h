// Names for what an AVI header says about a stream, as ffprobe prints them: codec names from the
// fourcc or format tag, the tag as a string, the pixel format of uncompressed video. A small table
// of the codecs AVI files carry, so that every build (with or without FFmpeg) names them alike.
#pragma once

#include <cstdint>
#include <string>

#include "hostapp/cli/diagnosis/avi_header.h"

namespace halvorn::cli {

std::string codecName(const AviStream& stream);       // "mjpeg", "pcm_s16le"; "unknown" when not in the table
std::string codecTagString(std::uint32_t tag);        // "MJPG", "[1][0][0][0]" (ffprobe's codec_tag_string)
std::string pixelFormat(const AviStream& stream);     // "bgr24" for uncompressed video; empty when the header cannot tell
std::string formatTagName(int tag);                   // "WAVE_FORMAT_EXTENSIBLE"; "format tag 0x1234" otherwise

}  // namespace halvorn::cli
