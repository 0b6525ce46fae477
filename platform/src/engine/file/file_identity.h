// What tells one file from another at the same path: a file that is replaced (another device or
// inode) or written to (another size, modification or change time) is another file. The change
// time is the one a writer cannot set back: a rewrite in place that keeps the size and restores
// the modification time (touch -d) still moves it.
//
// These times tick with the kernel's clock (a few milliseconds), so a rewrite of the same size
// within one tick of the last change is not seen.
#pragma once

#include <cstdint>
#include <string>

namespace platform_impl {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at utf8Path; false when it cannot be stat'ed.
bool identifyFile(const std::string& utf8Path, FileIdentity& out) noexcept;
// The identity of the open file fd.
bool identifyOpenFile(int fd, FileIdentity& out) noexcept;

}  // namespace platform_impl
