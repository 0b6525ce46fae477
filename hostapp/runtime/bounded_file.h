// A read-only file whose reads are refused unless the whole range lies inside it. Used by the
// host's parsers of untrusted files (the AVI probe, halvorn-host's ELF resource reader).
// Header-only: nothing of it is exported from the runtime library.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#ifdef _WIN32
#include "hostapp/runtime/runtime.h"  // toUtf16: paths are UTF-8 here, UTF-16 for the system
#endif

namespace halvorn::host {

class BoundedFile {
public:
    // A path that is not a regular file (missing, a folder, a device) gives a closed file.
#ifdef _WIN32
    explicit BoundedFile(const std::string& path)
        : file_(_wfopen(reinterpret_cast<const wchar_t*>(toUtf16(path).c_str()), L"rb"))
    {
        struct _stat64 info {};
        if (file_ && _fstat64(_fileno(file_.get()), &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG)
            size_ = static_cast<std::uint64_t>(info.st_size);
        else
            file_.reset();
    }
#else
    explicit BoundedFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb"))
    {
        struct stat info {};
        if (file_ && fstat(fileno(file_.get()), &info) == 0 && S_ISREG(info.st_mode))
            size_ = static_cast<std::uint64_t>(info.st_size);
        else
            file_.reset();
    }
#endif
    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t size() const { return size_; }
    bool contains(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }

    bool read(std::uint64_t offset, void* out, std::uint64_t count)
    {
        if (!file_ || !contains(offset, count)) return false;
#ifdef _WIN32
        if (_fseeki64(file_.get(), static_cast<__int64>(offset), SEEK_SET) != 0) return false;
#else
        if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return false;
#endif
        return std::fread(out, 1, count, file_.get()) == count;
    }

    std::optional<std::uint32_t> readU32(std::uint64_t offset)
    {
        std::uint8_t b[4];
        if (!read(offset, b, 4)) return std::nullopt;
        return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
    }

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file_;
    std::uint64_t size_ = 0;
};

}  // namespace halvorn::host
