/*
 * Converts a UTF-16 path to UTF-8 and judges whether the file at a UTF-8 path can be read as an
 * AVI file. The check runs from the kind of file through open, kind again and lock to the first
 * twelve bytes, and stops at the first failure. Each failure sets the thread's last error along
 * with the status, so the two must be changed together. The descriptor and the lock are gone when
 * it returns.
 */
#include "com/file_access.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dshow.h"

namespace platform_impl {

// The path must not be null. On false, out holds what was converted before the bad unit.
bool utf8FromUtf16(const WCHAR* path, std::string& out)
{
    out.clear();
    for (const WCHAR* p = path; *p != 0; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // Reading p[1] stays in bounds: at worst it is the terminating zero, which fails this
            // test.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return false;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98
            // 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

namespace {

// Sharing violation 32 becomes 0x80070020; out of memory gets the plain COM status instead of a
// wrapped 8.
HRESULT fail(DWORD win32) noexcept
{
    SetLastError(win32);
    if (win32 == ERROR_NOT_ENOUGH_MEMORY) return E_OUTOFMEMORY;
    return HRESULT_FROM_WIN32(win32);
}

// No branch gives ERROR_SUCCESS, so a failed call can't turn into a success status.
DWORD win32FromErrno(int error) noexcept
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    default: return ERROR_INVALID_DATA;
    }
}

DWORD notARegularFile(const struct stat& info) noexcept
{
    if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    return S_ISREG(info.st_mode) ? ERROR_SUCCESS : ERROR_NOT_SUPPORTED;
}

// Closes the descriptor on every return path. A negative one, from a failed open, is allowed;
// copying is deleted because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

bool readFully(int fd, unsigned char* buffer, std::size_t size) noexcept
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file, so one shorter than size counts as a failure.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

HRESULT checkFileAccess(const std::string& utf8Path) noexcept
{
    // Opening a directory succeeds on Linux; a Windows file open refuses it. The kind is looked at
    // before the open, and again on what was opened (without waiting), in case the path changed.
    struct stat info {};
    if (::stat(utf8Path.c_str(), &info) != 0) return fail(win32FromErrno(errno));
    if (const DWORD kind = notARegularFile(info); kind != ERROR_SUCCESS) return fail(kind);
    FileDescriptor fd(::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return fail(win32FromErrno(errno));
    if (::fstat(fd.get(), &info) != 0) return fail(win32FromErrno(errno));
    if (const DWORD kind = notARegularFile(info); kind != ERROR_SUCCESS) return fail(kind);
    // A shared lock fails only while someone holds an exclusive one: Windows' sharing violation.
    while (::flock(fd.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return fail(errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : win32FromErrno(errno));
    }
    unsigned char header[12];
    // Bytes 4 to 7 hold the RIFF size and are not compared. A short read ends the expression
    // before the unfilled header is looked at.
    const bool isAvi = readFully(fd.get(), header, sizeof header) && std::memcmp(header, "RIFF", 4) == 0 &&
                       std::memcmp(header + 8, "AVI ", 4) == 0;
    ::flock(fd.get(), LOCK_UN);
    if (!isAvi) {
        SetLastError(ERROR_INVALID_DATA);
        return VFW_E_UNKNOWN_FILE_TYPE;
    }
    return S_OK;
}

}  // namespace platform_impl
