// Result codes and sample types by name, as a person reads them.
#include <fmt/format.h>

#include "hostapp/cli/cli.h"
#include "importer/host/results.h"

namespace halvorn::cli {

std::string resultText(std::int32_t code)
{
    const char* name = resultName(code);
    return name != nullptr ? fmt::format("{} ({})", name, code) : fmt::format("unknown result ({})", code);
}

std::string sampleTypeName(std::int32_t type)
{
    // The host's names for the sample types of FileInfoRecord.sampleType.
    static constexpr const char* kNames[] = {"sampleU8", "sampleS16", "sampleS24", "sampleS32", "sampleF32", "sampleF64"};
    constexpr std::int32_t kFirst = 2;
    if (type >= kFirst && type < kFirst + static_cast<std::int32_t>(std::size(kNames))) return kNames[type - kFirst];
    return fmt::format("sample type {}", type);
}

}  // namespace halvorn::cli
