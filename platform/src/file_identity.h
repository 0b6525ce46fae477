// What tells one file from another at the same path: a file that is replaced (another inode) or
// written to (another size or modification time) is another file.
//
// Modification times tick with the kernel's clock (a few milliseconds), so a rewrite of the same
// size within one tick of the last write is not seen.
#pragma once

#include <cstdint>
#include <string>

namespace platform_impl {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at utf8Path; false when it cannot be stat'ed.
bool identifyFile(const std::string& utf8Path, FileIdentity& out) noexcept;
// The identity of the open file fd.
bool identifyOpenFile(int fd, FileIdentity& out) noexcept;

}  // namespace platform_impl
