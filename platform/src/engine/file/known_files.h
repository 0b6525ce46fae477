// The facts of the files the platform knows (FileFacts), one set per file, shared by every source
// of every graph that has the file open, and kept for the last kRecentFiles files no source uses
// any more (their demuxers let go of the files), so that the graphs a host opens one after another
// on a file learn it once.
//
// A file is known by its path and identity (file_identity.h): a file replaced or changed since is
// learned anew; sources that still use the old facts keep them. A path that cannot be stat'ed gets
// facts of its own, which are not kept.
//
// Thread-safe: sources of any files open and close on any threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/file/file_facts.h"
#include "engine/tuning.h"

namespace platform_impl {

// The facts of the file at utf8Path, held for the caller while the pointer lives; null when memory
// runs out.
std::shared_ptr<FileFacts> knownFile(const std::string& utf8Path) noexcept;

}  // namespace platform_impl
