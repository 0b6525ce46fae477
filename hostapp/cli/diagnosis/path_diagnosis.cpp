/*
 * Explains in words why the importer may not take a file, in two stages. diagnosePath runs before
 * the hand-over and looks deeper step by step: the kind of file, then whether it opens, then
 * whether it begins as an AVI file. refusalReason runs after a refusal: it reads the header, lets
 * importedStreams pick the streams that count and tests only those, with audioSummary wording the
 * audio findings. Nothing is kept between calls.
 */
#include "hostapp/cli/diagnosis/path_diagnosis.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "hostapp/cli/diagnosis/codec_names.h"
#include "hostapp/cli/diagnosis/path_status.h"
#include "hostapp/runtime/bounded_file.h"

namespace halvorn::cli {
namespace {

// The system's words for an error number, as strerror gives them; safe on info's host threads.
std::string systemWords(int error) { return std::generic_category().message(error); }

// Whole thousands print as integers, so 48000 gives "48 kHz"; 44100 takes the other branch and
// gives "44.1 kHz".
std::string kilohertz(std::uint32_t rate)
{
    return rate % 1000 == 0 ? fmt::format("{} kHz", rate / 1000) : fmt::format("{:g} kHz", rate / 1000.0);
}

}  // namespace

PathDiagnosis diagnosePath(const std::string& path)
{
    const PathStatus status = pathStatus(path);
    if (status.error != 0) return {true, systemWords(status.error)};
    if (status.directory) return {true, systemWords(EISDIR)};
    // This return must stay ahead of the open below, which could block on a FIFO.
    if (!status.regular) return {false, fmt::format("{}, not a regular file; not handed to the importer", status.special)};
    // Cleared so that an older error number is not reported when the open fails without setting
    // one; EACCES stands in then.
    errno = 0;
    const host::BoundedFile file(path);
    if (!file.isOpen()) return {true, systemWords(errno != 0 ? errno : EACCES)};
    return {true, notAviReason(path)};
}

ImportedStreams importedStreams(const AviHeader& header)
{
    ImportedStreams imported;
    for (const AviStream& s : header.streams) {
        // The first match wins. refusalReason uses the stored index as a position in
        // header.streams, so the two must agree.
        if (s.type == "video" && imported.video < 0) imported.video = s.index;
        if (s.type == "audio" && imported.audio < 0 && s.samplesPerSec > 0 && s.channels > 0) imported.audio = s.index;
    }
    return imported;
}

std::string audioSummary(const AviStream& s)
{
    // 0xFFFE only says that the real format is in subFormatTag. With subFormatTag 1, 24 bits,
    // 96000 Hz and two channels the text is "PCM 24-bit 96 kHz, 2 channels,
    // WAVE_FORMAT_EXTENSIBLE".
    const int tag = s.formatTag == 0xFFFE ? s.subFormatTag : s.formatTag;
    const std::string kind = tag == 1 ? fmt::format("PCM {}-bit", s.bitsPerSample)
                             : tag == 3 ? fmt::format("float {}-bit", s.bitsPerSample)
                                        : codecName(s);
    std::string text = fmt::format("{} {}, {} channel{}", kind, kilohertz(s.samplesPerSec), s.channels, s.channels == 1 ? "" : "s");
    if (s.formatTag == 0xFFFE) text += ", " + formatTagName(s.formatTag);
    return text;
}

std::string refusalReason(const std::string& path)
{
    const auto header = readAviHeader(path);
    if (!header) return notAviReason(path);
    // Damage is reported before the streams are judged, since a damaged header may list them
    // incompletely.
    if (!header->damage.empty()) return header->damage;
    const ImportedStreams imported = importedStreams(*header);
    if (imported.video < 0 && imported.audio < 0) return "the header lists no video or audio stream the importer can take";
    if (imported.audio >= 0) {
        // PCM reaches the importer as the file stores it, so the importer meets the file's own format
        // tag; it takes WAVE_FORMAT_PCM and WAVE_FORMAT_IEEE_FLOAT only.
        const AviStream& a = header->streams[static_cast<std::size_t>(imported.audio)];
        const int tag = a.formatTag == 0xFFFE ? a.subFormatTag : a.formatTag;
        if ((tag == 1 || tag == 3) && a.formatTag != tag)
            return fmt::format("audio stream {}: {}: the importer does not take this format", a.index, audioSummary(a));
        // 24-bit PCM passes; 16-bit float is named here.
        if ((tag == 1 || tag == 3) && (a.bitsPerSample < 8 || (tag == 3 && a.bitsPerSample < 32)))
            return fmt::format("audio stream {}: {}: the importer does not take this sample size", a.index, audioSummary(a));
    }
    if (imported.video >= 0) {
        const AviStream& v = header->streams[static_cast<std::size_t>(imported.video)];
        if (codecName(v) == "unknown")
            return fmt::format("video stream {}: codec '{}', which the host does not know; the system may have no decoder for it",
                               v.index, codecTagString(v.compression));
    }
    return "the host finds nothing wrong in the file's header";
}

}  // namespace halvorn::cli
