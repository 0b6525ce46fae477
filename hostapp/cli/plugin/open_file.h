// One open file of the plug-in: selOpenFile on construction, selCloseFile on destruction, and
// selGetInfo between. Not thread-safe: the host issues one selector per file at a time.
#pragma once

#include <cstdint>
#include <string>

#include "hostapp/cli/diagnosis/path_diagnosis.h"
#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {

class OpenFile {
public:
    // Opens path (UTF-8, converted to UTF-16 for the plug-in). openResult() tells how it went. The
    // host looks at the path first (path_diagnosis.h); what is no regular file is not handed over,
    // and the host answers resBadFile for the importer.
    OpenFile(const Plugin& plugin, const std::string& path);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::int32_t openResult() const { return openResult_; }
    bool isOpen() const { return fileRef_ != nullptr; }
    InstanceHandle fileRef() const { return fileRef_; }

    // Why the file is not open, for a person: "No such file or directory (selOpenFile refused:
    // resBadFile (2))", the cause from the host's own look at the file.
    std::string openRefusal() const;

    // selGetInfo into a zero-filled record.
    std::int32_t getInfo(FileInfoRecord* info) const;

private:
    const Plugin& plugin_;
    InstanceHandle fileRef_ = nullptr;
    std::string path_;
    PathDiagnosis diagnosis_;
    std::int32_t openResult_;
};

// For the commands that work on one file: the open's and the information's refusal, printed on
// stderr as "FILE: CAUSE (selOpenFile refused: resBadFile (2))". True when file is open and info filled.
bool describeOpenFile(const OpenFile& file, const std::string& path, FileInfoRecord* info);

// The figures of a FileInfoRecord that the commands print, read out of the packed record.
struct VideoFacts {
    std::int32_t width, height, rate, scale, duration;
    std::int64_t frames() const { return scale != 0 ? duration / scale : 0; }
    double fps() const { return scale != 0 ? double(rate) / scale : 0.0; }
    double seconds() const { return rate != 0 ? double(duration) / rate : 0.0; }
};
struct AudioFacts {
    std::int32_t channels;
    float sampleRate;
    std::int32_t sampleType;
    std::int64_t length;
    double seconds() const { return sampleRate > 0 ? double(length) / sampleRate : 0.0; }
};
VideoFacts videoFacts(const FileInfoRecord& info);
AudioFacts audioFacts(const FileInfoRecord& info);

}  // namespace halvorn::cli
