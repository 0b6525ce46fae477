/*
 * Wraps a single selector call to the plug-in with timing and prints what went in and what came
 * out as one line on stderr. The arguments are described before the call and the results after it,
 * because some records are filled in by the plug-in. Between calls the only state is a
 * process-wide table from file reference to file name: a successful open adds an entry, later
 * selectors look it up, and a close removes it. A mutex guards the table, since calls may come
 * from several threads.
 */
#include "hostapp/cli/plugin/trace.h"

#include <fmt/format.h>
#ifdef _WIN32
#include "platform/windows.h"
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "importer/host/selectors.h"

namespace halvorn::cli {
namespace {

// The file name of each open file reference, so that later selectors can name their file.
class FileNames {
public:
    // Overwrites an existing entry, so a reference value that is handed out again after a close
    // gets its new file's name.
    void remember(InstanceHandle ref, std::string name)
    {
        const std::lock_guard lock(mutex_);
        names_[ref] = std::move(name);
    }
    void forget(InstanceHandle ref)
    {
        const std::lock_guard lock(mutex_);
        names_.erase(ref);
    }
    // Returns a copy, so the caller holds no reference into the map once the lock is released. An
    // unknown reference is shown as its pointer value.
    std::string nameOf(InstanceHandle ref) const
    {
        const std::lock_guard lock(mutex_);
        const auto it = names_.find(ref);
        return it != names_.end() ? it->second : fmt::format("{}", static_cast<const void*>(ref));
    }

private:
    mutable std::mutex mutex_;
    std::map<InstanceHandle, std::string> names_;
};
FileNames& fileNames()
{
    // Built on first use; C++ makes that initialization safe when several threads arrive together.
    static FileNames names;
    return names;
}

// Only reinterprets the address: a zero param becomes a null pointer, which callers must test
// before reading a member.
template <typename T>
const T* record(std::intptr_t param) { return reinterpret_cast<const T*>(param); }

// Packed records: members are copied out by value.
std::string pathOf(const OpenFileRecord* open)
{
    if (open == nullptr) return "(no record)";
    const char16_t* path = open->filePath;
    if (path == nullptr) return "(no path)";
    // Keeps the last path component only: /media/tapes/clip.avi is traced as clip.avi.
    return std::filesystem::path(Vell::MakeStdString(path)).filename().string();
}

// The arguments that matter, as they were before the call (those the plug-in reads).
std::string argumentsBefore(std::uint32_t selector, std::intptr_t param1, std::intptr_t param2)
{
    // Where the file reference sits depends on the selector: in param1 for frames and audio, in
    // param2 for a close, inside the request for selGetInfo. An open has no reference yet, so its
    // path is used.
    switch (selector) {
    case selOpenFile: return "file=" + pathOf(record<OpenFileRecord>(param2));
    case selGetFormat: return fmt::format("index={}", static_cast<std::uint32_t>(param1));
    case selGetInfo: {
        const InfoRequest* request = record<InfoRequest>(param1);
        if (request == nullptr) return "(no request)";
        const InstanceHandle ref = request->fileRef;
        return "file=" + fileNames().nameOf(ref);
    }
    case selGetFrame: {
        const FrameRequest* request = record<FrameRequest>(param2);
        const std::string file = "file=" + fileNames().nameOf(reinterpret_cast<InstanceHandle>(param1));
        if (request == nullptr) return file + " (no request)";
        // fmt takes its arguments by reference, which cannot bind to members of a packed record,
        // hence the local copies.
        const std::int32_t time = request->frameTime, width = request->destWidth, height = request->destHeight;
        return fmt::format("{} frameTime={} dest={}x{}", file, time, width, height);
    }
    case selImportAudio: {
        const AudioRequest* request = record<AudioRequest>(param2);
        const std::string file = "file=" + fileNames().nameOf(reinterpret_cast<InstanceHandle>(param1));
        if (request == nullptr) return file + " (no request)";
        const std::int64_t position = request->position;
        const std::uint32_t frames = request->frameCount;
        return fmt::format("{} position={} frames={}", file, position, frames);
    }
    case selCloseFile: return "file=" + fileNames().nameOf(reinterpret_cast<InstanceHandle>(param2));
    default: return "";
    }
}

// What the call gave back that matters, and the file names to keep up to date.
std::string argumentsAfter(std::uint32_t selector, std::intptr_t param1, std::intptr_t param2, std::int32_t result)
{
    // The slot is read only after a successful open. A null reference is still printed but not
    // remembered.
    if (selector == selOpenFile && result == resNoError && param1 != 0) {
        const InstanceHandle ref = record<FileRefSlot>(param1)->fileRef;
        if (ref != nullptr) fileNames().remember(ref, pathOf(record<OpenFileRecord>(param2)));
        return fmt::format(" ref={}", static_cast<const void*>(ref));
    }
    // The name is dropped whatever the close returned.
    if (selector == selCloseFile) fileNames().forget(reinterpret_cast<InstanceHandle>(param2));
    if (selector == selGetInfo && result == resNoError && param2 != 0) {
        const FileInfoRecord* info = record<FileInfoRecord>(param2);
        const std::int32_t width = info->frameWidth, height = info->frameHeight, rate = info->rate, scale = info->scale;
        const std::int32_t channels = info->channelCount;
        const std::int64_t length = info->audioLength;
        return fmt::format(" video={} {}x{} {}/{} audio={} {} ch {} frames", info->hasVideo != 0 ? "yes" : "no", width, height,
                           rate, scale, info->hasAudio != 0 ? "yes" : "no", channels, length);
    }
    return "";
}

std::string threadName()
{
#ifdef _WIN32
    const auto id = static_cast<long>(GetCurrentThreadId());
    return tessel::threads::CurrentThreadIsMainThread() ? "main" : fmt::format("{}", id);
#else
    const auto id = static_cast<long>(syscall(SYS_gettid));
    // On Linux the main thread's id equals the process id.
    return id == static_cast<long>(getpid()) ? "main" : fmt::format("{}", id);
#endif
}

}  // namespace

std::int32_t tracedCall(ImportEntry entry, void* params, std::uint32_t selector, std::intptr_t param1, std::intptr_t param2)
{
    // A close names its file before the call forgets it.
    const std::string before = argumentsBefore(selector, param1, param2);
    // The clock brackets the entry call alone, so building the texts and taking the name table's
    // lock are not counted.
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t result = entry(static_cast<std::int32_t>(selector), params, param1, param2);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    const std::string after = argumentsAfter(selector, param1, param2, result);
    const char* known = selectorName(selector);
    const std::string name = known != nullptr ? known : fmt::format("selector {}", selector);
    // The before text needs a separating space, while a non-empty after text brings its own, so
    // empty ones leave no double spaces.
    const std::string line = fmt::format("trace {}{}{}{} -> {} {} us thread {}\n", name, before.empty() ? "" : " ", before, after,
                                         resultText(result), micros, threadName());
    std::fputs(line.c_str(), stderr);
    return result;
}

}  // namespace halvorn::cli
