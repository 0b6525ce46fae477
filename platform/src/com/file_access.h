// The checks OpenFile makes once per file before any source reads it, with the Win32 errors a
// Windows file open would report.
#pragma once

#include <string>

#include "platform/windows.h"

namespace platform_impl {

// The UTF-8 form of a zero-terminated UTF-16 path; false when it holds a lone surrogate.
bool utf8FromUtf16(const WCHAR* path, std::string& out);

// S_OK when the file exists, is a regular file, may be read, is not held under an exclusive flock
// by another open file description, and starts like an AVI file. Otherwise the failing status,
// with the thread's last error set: missing 2 (3 for a missing folder), a folder or no permission
// 5, a FIFO, device or socket 50 (at once: such a path is never opened for reading, where a FIFO
// would wait for a writer), no descriptor left 4, locked 32 (HRESULT_FROM_WIN32 of each), out of
// memory E_OUTOFMEMORY with 8, not an AVI file VFW_E_UNKNOWN_FILE_TYPE with 13.
HRESULT checkFileAccess(const std::string& utf8Path) noexcept;

}  // namespace platform_impl
