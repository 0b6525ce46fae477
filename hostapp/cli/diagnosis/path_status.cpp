/*
 * Sorts a path by the mode the system reports: regular file, directory or a named special kind. A
 * failed query returns early with only the error number set.
 */
#include "hostapp/cli/diagnosis/path_status.h"

#include <sys/stat.h>

#include <cerrno>

#ifdef _WIN32
#include "hostapp/runtime/runtime.h"  // toUtf16: the system takes wide paths
#endif

namespace halvorn::cli {

PathStatus pathStatus(const std::string& path)
{
    PathStatus status;
#ifdef _WIN32
    struct _stat64 info {};
    if (_wstat64(reinterpret_cast<const wchar_t*>(host::toUtf16(path).c_str()), &info) != 0) {
        status.error = errno;
        return status;
    }
    const auto mode = info.st_mode;
#else
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target.
    if (stat(path.c_str(), &info) != 0) {
        status.error = errno;
        return status;
    }
    const mode_t mode = info.st_mode;
#endif
    status.regular = S_ISREG(mode);
    status.directory = S_ISDIR(mode);
    if (status.regular || status.directory) return status;
    // The general name comes first; the tests below replace it where the platform defines the
    // macro and it matches.
    status.special = "a special file";
#ifdef S_ISFIFO
    if (S_ISFIFO(mode)) status.special = "a FIFO (named pipe)";
#endif
#ifdef S_ISCHR
    if (S_ISCHR(mode)) status.special = "a character device";
#endif
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) status.special = "a socket";
#endif
#ifdef S_ISBLK
    if (S_ISBLK(mode)) status.special = "a block device";
#endif
    return status;
}

}  // namespace halvorn::cli
