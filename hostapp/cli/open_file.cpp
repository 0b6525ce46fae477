/*
 * Opens a file through the plugin's selectors and holds the reference it gives back for the
 * lifetime of the object. The constructor sends selOpenFile, getInfo passes the stored reference
 * along, and the destructor sends selCloseFile.
 */
#include "hostapp/cli/open_file.h"

#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {

OpenFile::OpenFile(const Plugin& plugin, const std::string& path) : plugin_(plugin)
{
    // Needs a name of its own: the record holds only a pointer into this string, which must stay
    // alive during the call.
    const std::u16string widePath = host::toUtf16(path);
    FileRefSlot slot{};
    OpenFileRecord record{};
    record.filePath = widePath.c_str();
    openResult_ = plugin_.call(selOpenFile, reinterpret_cast<std::intptr_t>(&slot), reinterpret_cast<std::intptr_t>(&record));
    if (openResult_ == resNoError) fileRef_ = slot.fileRef;
}

OpenFile::~OpenFile()
{
    // Without a reference there is nothing to close.
    if (fileRef_ == nullptr) return;
    FileRefSlot slot{};
    slot.fileRef = fileRef_;
    plugin_.call(selCloseFile, reinterpret_cast<std::intptr_t>(&slot), reinterpret_cast<std::intptr_t>(fileRef_));
}

std::int32_t OpenFile::getInfo(FileInfoRecord* info) const
{
    InfoRequest request{};
    request.fileRef = fileRef_;
    return plugin_.call(selGetInfo, reinterpret_cast<std::intptr_t>(&request), reinterpret_cast<std::intptr_t>(info));
}

VideoFacts videoFacts(const FileInfoRecord& info)
{
    return VideoFacts{info.frameWidth, info.frameHeight, info.rate, info.scale, info.duration};
}

AudioFacts audioFacts(const FileInfoRecord& info)
{
    return AudioFacts{info.channelCount, info.sampleRate, info.sampleType, info.audioLength};
}

}  // namespace halvorn::cli
