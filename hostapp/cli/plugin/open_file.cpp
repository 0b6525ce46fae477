/*
 * Ties one file reference of the plug-in to the lifetime of an object, and turns refusals into
 * text. The constructor diagnoses the path before the plug-in sees it, and fileRef_ is set only
 * after a successful selOpenFile. isOpen, getInfo and the destructor all depend on that reference,
 * so callers check isOpen before they ask for information.
 */
#include "hostapp/cli/plugin/open_file.h"

#include <fmt/format.h>

#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {

OpenFile::OpenFile(const Plugin& plugin, const std::string& path)
    : plugin_(plugin), path_(path), diagnosis_(diagnosePath(path)), openResult_(resBadFile)
{
    // openResult_ keeps the resBadFile it was initialised with, and the plug-in is not called.
    if (!diagnosis_.handOver) return;
    // The record holds only a pointer into this string, so the string has to live until
    // selOpenFile returns.
    const std::u16string widePath = host::toUtf16(path);
    FileRefSlot slot{};
    OpenFileRecord record{};
    record.filePath = widePath.c_str();
    openResult_ = plugin_.call(selOpenFile, reinterpret_cast<std::intptr_t>(&slot), reinterpret_cast<std::intptr_t>(&record));
    if (openResult_ == resNoError) fileRef_ = slot.fileRef;
}

OpenFile::~OpenFile()
{
    // Without a reference there is nothing to close, so selCloseFile is sent only for an open that
    // succeeded.
    if (fileRef_ == nullptr) return;
    FileRefSlot slot{};
    slot.fileRef = fileRef_;
    plugin_.call(selCloseFile, reinterpret_cast<std::intptr_t>(&slot), reinterpret_cast<std::intptr_t>(fileRef_));
}

std::string OpenFile::openRefusal() const
{
    // An open that answers resNoError yet leaves no reference gives the host nothing to use.
    const std::int32_t result = openResult_ != resNoError ? openResult_ : resMemoryError;
    // The problem found before the open takes precedence; refusalReason looks for a cause only
    // when that diagnosis named none.
    const std::string cause = !diagnosis_.problem.empty() ? diagnosis_.problem : refusalReason(path_);
    if (!diagnosis_.handOver) return fmt::format("{} (the host answers {})", cause, resultText(result));
    return fmt::format("{} (selOpenFile refused: {})", cause, resultText(result));
}

std::int32_t OpenFile::getInfo(FileInfoRecord* info) const
{
    InfoRequest request{};
    request.fileRef = fileRef_;
    return plugin_.call(selGetInfo, reinterpret_cast<std::intptr_t>(&request), reinterpret_cast<std::intptr_t>(info));
}

bool describeOpenFile(const OpenFile& file, const std::string& path, FileInfoRecord* info)
{
    // This has to come before getInfo, which would otherwise send a null reference.
    if (!file.isOpen()) {
        fmt::print(stderr, "{}: {}\n", path, file.openRefusal());
        return false;
    }
    if (const std::int32_t result = file.getInfo(info); result != resNoError) {
        fmt::print(stderr, "{}: selGetInfo refused: {}\n", path, resultText(result));
        return false;
    }
    return true;
}

VideoFacts videoFacts(const FileInfoRecord& info)
{
    // The values are matched by position and share one integer type, so a swapped pair would still
    // compile. Rate 30000, scale 1001 and duration 300300 give 300 frames and 10.01 seconds.
    return VideoFacts{info.frameWidth, info.frameHeight, info.rate, info.scale, info.duration};
}

AudioFacts audioFacts(const FileInfoRecord& info)
{
    return AudioFacts{info.channelCount, info.sampleRate, info.sampleType, info.audioLength};
}

}  // namespace halvorn::cli
