/*
 * Translates the numeric codes in an AviStream into codec, pixel format and tag names. Codes are
 * matched in two ways: a few numeric values are handled directly, and the rest go through fixed
 * tables or comparisons on the upper-cased four characters. Nothing here fails: a code without a
 * match gives "unknown", an empty string or the number itself, depending on the function.
 */
#include "hostapp/cli/diagnosis/codec_names.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace halvorn::cli {
namespace {

// The lookup compares against fourccText, which upper-cases, so an entry with a lower-case letter
// would never match.
struct VideoCodec {
    std::string_view fourcc;  // upper case
    const char* name;
};
constexpr VideoCodec kVideoCodecs[] = {
    {"MJPG", "mjpeg"},     {"AVRN", "mjpeg"},     {"DX50", "mpeg4"},      {"DIVX", "mpeg4"},      {"XVID", "mpeg4"},
    {"FMP4", "mpeg4"},     {"MP4V", "mpeg4"},     {"H264", "h264"},       {"X264", "h264"},       {"AVC1", "h264"},
    {"HEVC", "hevc"},      {"H265", "hevc"},      {"DVSD", "dvvideo"},    {"DV25", "dvvideo"},    {"DV50", "dvvideo"},
    {"DVHD", "dvvideo"},   {"DVSL", "dvvideo"},   {"DVH1", "dvvideo"},    {"MPG2", "mpeg2video"}, {"MPG1", "mpeg1video"},
    {"MP42", "msmpeg4v2"}, {"MP43", "msmpeg4v3"}, {"DIV3", "msmpeg4v3"},  {"WMV2", "wmv2"},       {"WMV3", "wmv3"},
    {"CVID", "cinepak"},   {"MSVC", "msvideo1"},  {"CRAM", "msvideo1"},   {"IV50", "indeo5"},     {"IV41", "indeo4"},
    {"IV32", "indeo3"},    {"HFYU", "huffyuv"},   {"FFVH", "ffvhuff"},    {"FFV1", "ffv1"},       {"VP80", "vp8"},
    {"VP90", "vp9"},       {"MRLE", "msrle"},     {"TSCC", "tscc"},       {"YUY2", "rawvideo"},   {"UYVY", "rawvideo"},
    {"I420", "rawvideo"},  {"IYUV", "rawvideo"},  {"YV12", "rawvideo"},   {"Y800", "rawvideo"},   {"UTVD", "utvideo"},
    {"ULRG", "utvideo"},   {"MAGY", "magicyuv"},  {"APCN", "prores"},     {"AVDJ", "mjpeg"},      {"LJPG", "ljpeg"},
};

struct AudioCodec {
    int tag;
    const char* name;  // for the PCM tags, by bits per sample below
};
// Tags 1 and 3 are absent because codecName sends them to pcmName before it searches here.
constexpr AudioCodec kAudioCodecs[] = {
    {0x0002, "adpcm_ms"}, {0x0006, "pcm_alaw"}, {0x0007, "pcm_mulaw"}, {0x0011, "adpcm_ima_wav"}, {0x0031, "gsm_ms"},
    {0x0050, "mp2"},      {0x0055, "mp3"},      {0x00FF, "aac"},       {0x1610, "aac"},           {0x0161, "wmav2"},
    {0x0160, "wmav1"},    {0x2000, "ac3"},      {0x2001, "dts"},       {0x674F, "vorbis"},        {0xF1AC, "flac"},
};

// Takes the lowest byte first: 0x34363248 gives "H264". Upper-casing lets "xvid" and "XVID" share
// one table entry.
std::string fourccText(std::uint32_t code)
{
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>(std::toupper(static_cast<unsigned char>((code >> shift) & 0xFF)));
    return text;
}

// Tag 3 is floating point, where any width but 64 counts as 32 bits. For integers a width not
// listed, such as 20, gives plain "pcm".
std::string pcmName(int tag, int bits)
{
    if (tag == 3) return bits == 64 ? "pcm_f64le" : "pcm_f32le";
    switch (bits) {
    case 8: return "pcm_u8";
    case 16: return "pcm_s16le";
    case 24: return "pcm_s24le";
    case 32: return "pcm_s32le";
    default: return "pcm";
    }
}

}  // namespace

std::string codecName(const AviStream& s)
{
    if (s.type == "video") {
        if (s.compression == 0 || s.compression == 3 /* BI_BITFIELDS */) return "rawvideo";
        if (s.compression == 1 || s.compression == 2) return "msrle";
        const std::string code = fourccText(s.compression);
        for (const VideoCodec& c : kVideoCodecs)
            if (c.fourcc == code) return c.name;
        return "unknown";
    }
    if (s.type == "audio") {
        // An extensible format is named by its sub-format tag. When the format block was too short
        // to hold one, the tag is still -1, matches no entry and ends as "unknown".
        const int tag = s.formatTag == 0xFFFE ? s.subFormatTag : s.formatTag;
        if (tag == 1 || tag == 3) return pcmName(tag, s.bitsPerSample);
        for (const AudioCodec& c : kAudioCodecs)
            if (c.tag == tag) return c.name;
    }
    return "unknown";
}

// Unlike fourccText it keeps the case, since the tag is shown and not looked up. An audio tag of
// 0x0055 gives "U[0][0][0]", because 0x55 is the letter U.
std::string codecTagString(std::uint32_t tag)
{
    // As libavutil's av_fourcc_make_string: letters, digits and " .-_" as they are, the rest as [N].
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>((tag >> shift) & 0xFF);
        if (std::isalnum(c) || c == ' ' || c == '.' || c == '-' || c == '_')
            text += static_cast<char>(c);
        else
            text += fmt::format("[{}]", c);
    }
    return text;
}

std::string pixelFormat(const AviStream& s)
{
    if (s.type != "video") return "";
    // Uncompressed pictures carry no four-character code, so the bit depth decides. Other
    // compressions go on to the raw codes below, and a compressed codec gives an empty string.
    if (s.compression == 0) {
        switch (s.bitCount) {
        case 8: return "pal8";
        case 16: return "rgb555le";
        case 24: return "bgr24";
        case 32: return "bgra";
        default: return "";
        }
    }
    const std::string code = fourccText(s.compression);
    if (code == "YUY2") return "yuyv422";
    if (code == "UYVY") return "uyvy422";
    if (code == "I420" || code == "IYUV" || code == "YV12") return "yuv420p";
    if (code == "Y800") return "gray";
    return "";
}

// Names the tag as passed in, without looking into an extensible format's sub-format. Other tags
// are padded to four hex digits, so 0x55 reads "format tag 0x0055".
std::string formatTagName(int tag)
{
    switch (tag) {
    case 0x0001: return "WAVE_FORMAT_PCM";
    case 0x0003: return "WAVE_FORMAT_IEEE_FLOAT";
    case 0xFFFE: return "WAVE_FORMAT_EXTENSIBLE";
    default: return fmt::format("format tag 0x{:04X}", tag);
    }
}

}  // namespace halvorn::cli
