// halvorn-host's own reading of an AVI file's header list ('hdrl'): its streams as the file
// describes them, for `info` and for explaining a refusal. It reads no media data and needs no
// decoder, so it answers the same on every build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvorn::cli {

struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 0;
    bool valid() const { return num > 0 && den > 0; }
    double value() const { return valid() ? double(num) / double(den) : 0.0; }
    Fraction reduced() const;
    std::string text(char separator = '/') const;  // "24000/1001"; "0/0" when not valid
};

struct AviStream {
    int index = 0;            // in the file's order, as ffprobe counts
    std::string type;         // "video", "audio", "subtitle" or the stream type's four characters
    std::uint32_t handler = 0;  // strh.fccHandler
    std::uint32_t scale = 0, rate = 0, start = 0, length = 0, sampleSize = 0;
    std::string name;         // from 'strn', empty when there is none
    // Video ('strf' as a BITMAPINFOHEADER).
    std::uint32_t compression = 0;
    std::int32_t width = 0, height = 0;
    int bitCount = 0;
    Fraction frameAspect;     // from 'vprp': the picture's display aspect ratio
    // Audio ('strf' as a WAVEFORMATEX, and WAVEFORMATEXTENSIBLE's sub-format).
    int formatTag = -1;       // -1: no wave format
    int subFormatTag = -1;    // for WAVE_FORMAT_EXTENSIBLE: the tag in its sub-format GUID
    int channels = 0, bitsPerSample = 0, blockAlign = 0;
    std::uint32_t samplesPerSec = 0, avgBytesPerSec = 0;

    // The codec tag as ffprobe shows it: the fourcc for video, the format tag for audio.
    std::uint32_t codecTag() const;
    Fraction frameRate() const { return Fraction{rate, scale}.reduced(); }  // rate/scale
    double seconds() const;  // the stream's own length, length x scale / rate
};

struct AviHeader {
    std::vector<AviStream> streams;
    std::string damage;  // empty, or where the header list stops making sense
};

// What the first bytes of a file say it is, for a file that is no AVI: "a Matroska or WebM file",
// "text (\"a,b,c\")", ...; empty when the file begins as a RIFF AVI file.
std::string notAviReason(const std::string& path);

// The header list of a RIFF AVI file; nullopt when the file is none (notAviReason says what it is).
std::optional<AviHeader> readAviHeader(const std::string& path);

}  // namespace halvorn::cli
