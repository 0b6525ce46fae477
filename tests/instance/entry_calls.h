// The file selectors as a host issues them through xImportEntry, for the instance tests.
#pragma once

#include <string>

#include "importer/entry/entry.h"
#include "importer/instance/local_rec.h"

namespace halvorn_test {

// A packed host field as a value, so that a GoogleTest assertion never binds a reference to it.
template <typename T>
T copyOf(T value)
{
    return value;
}

inline std::intptr_t argument(const void* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }

// A path as the host passes it: zero-terminated UTF-16 (ASCII paths only).
inline std::u16string utf16Path(const std::string& path) { return std::u16string(path.begin(), path.end()); }

inline std::int32_t openThroughEntry(halvorn::HostParams* params, halvorn::FileRefSlot& slot,
                                     halvorn::OpenFileRecord& record)
{
    return xImportEntry(halvorn::selOpenFile, params, argument(&slot), argument(&record));
}

inline std::int32_t closeThroughEntry(halvorn::HostParams* params, halvorn::FileRefSlot& slot)
{
    const halvorn::InstanceHandle fileRef = slot.fileRef;
    return xImportEntry(halvorn::selCloseFile, params, argument(&slot), argument(fileRef));
}

inline halvorn::OpenFileRecord openRecordFor(const std::u16string& path)
{
    halvorn::OpenFileRecord record{};
    record.filePath = path.c_str();
    return record;
}

}  // namespace halvorn_test
