// What the host can tell a person about a file the importer may refuse: its own look at the path
// before the plug-in (missing, a directory, not a regular file, unreadable, empty, not an AVI file,
// in the system's words where the system gives them), and, for an AVI file the importer refused
// anyway, what in its header the importer does not take.
#pragma once

#include <string>

#include "hostapp/cli/diagnosis/avi_header.h"

namespace halvorn::cli {

struct PathDiagnosis {
    bool handOver = true;  // false: no regular file; opening it could wait forever, so it is not handed to the importer
    std::string problem;   // empty when the file begins as an AVI file
};
PathDiagnosis diagnosePath(const std::string& path);

// The streams the importer takes: the first video stream and the first audio stream with a rate
// and channels. -1 where there is none.
struct ImportedStreams {
    int video = -1;
    int audio = -1;
};
ImportedStreams importedStreams(const AviHeader& header);

// For an AVI file the importer refused: what in its header it does not take, or, when the header
// shows nothing, a sentence saying so.
std::string refusalReason(const std::string& path);

// "PCM 24-bit 96 kHz, WAVE_FORMAT_EXTENSIBLE", "mp3 44.1 kHz stereo": an audio stream in a few words.
std::string audioSummary(const AviStream& stream);

}  // namespace halvorn::cli
