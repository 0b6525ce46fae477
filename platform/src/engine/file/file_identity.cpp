/*
 * Reads a file's identity by path or by descriptor, both through fill(), so that the two results
 * can be compared. On failure out keeps what it held.
 */
#include "engine/file/file_identity.h"

#include <sys/stat.h>

namespace platform_impl {

namespace {
void fill(const struct stat& st, FileIdentity& out) noexcept
{
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::int64_t>(st.st_size);
    // Seconds are widened to 64 bits before scaling: 2 s and 5 ns give 2,000,000,005.
    out.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    out.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}
}  // namespace

bool identifyFile(const std::string& utf8Path, FileIdentity& out) noexcept
{
    struct stat st{};
    // stat follows symbolic links, so the identity is that of the target.
    if (stat(utf8Path.c_str(), &st) != 0) return false;
    fill(st, out);
    return true;
}

bool identifyOpenFile(int fd, FileIdentity& out) noexcept
{
    struct stat st{};
    if (fstat(fd, &st) != 0) return false;
    fill(st, out);
    return true;
}

}  // namespace platform_impl
