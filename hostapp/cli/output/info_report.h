// What `info` shows about one file: the importer's information record beside the host's own
// reading of the AVI header, as text for a person or as one JSON object with ffprobe's names.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "hostapp/cli/diagnosis/avi_header.h"
#include "hostapp/cli/diagnosis/path_diagnosis.h"
#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {

struct InfoOutcome {
    std::string file;
    std::int32_t result = resNoError;
    std::string refusal;  // for a person, when the importer (or the host) refused
    bool hasVideo = false;
    bool hasAudio = false;
    VideoFacts video{};
    AudioFacts audio{};
    std::optional<AviHeader> header;  // the host's reading, when the file is an AVI file
    ImportedStreams imported;
};

InfoOutcome inspectFile(const Plugin& plugin, const std::string& path);

nlohmann::ordered_json infoJson(const InfoOutcome& outcome);
std::string infoText(const InfoOutcome& outcome);  // lines ending in '\n'

}  // namespace halvorn::cli
