/*
 * Builds a file's identity from a single stat call, which follows symbolic links, so a link is
 * identified by its target; on failure out stays untouched.
 */
#include "file_identity.h"

#include <sys/stat.h>

namespace platform_impl {

bool identifyFile(const std::string& utf8Path, FileIdentity& out) noexcept
{
    struct stat st{};
    if (stat(utf8Path.c_str(), &st) != 0) return false;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.size = static_cast<std::int64_t>(st.st_size);
    out.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return true;
}

}  // namespace platform_impl
