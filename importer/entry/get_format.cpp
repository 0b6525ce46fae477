#include <cstring>
#include <string>

#include "importer/entry/entry.h"

namespace halvorn {
namespace {

constexpr const char* kNameKey = "$$$/Brackwater/Importers/Halvorn/Name=AVI Movie";
constexpr std::uint32_t kTypeCodeAVIV = 0x41564956;
constexpr std::uint32_t kFormatFlags = 0xE008;
constexpr char kExtensionList[5] = {'a', 'v', 'i', '\0', '\0'};

std::string displayName()
{
    const tessel::config::Localizer* localizer = tessel::config::Localizer::Get();
    // A host without a localiser still gets the key's own default text.
    if (localizer == nullptr) return std::strchr(kNameKey, '=') + 1;
    return Vell::MakeStdString(localizer->lookup(kNameKey));
}

}  // namespace

std::int32_t getFormat(HostParams* /*params*/, std::uint32_t formatIndex, FormatDescRecord* record)
{
    if (formatIndex != 0) return resNoMoreFormats;
    if (record == nullptr) return resMemoryError;
    // The name comes first: a failing lookup must leave the record as the host passed it.
    const std::string name = displayName();
    record->typeCode = kTypeCodeAVIV;
    std::memcpy(record->extensionList, kExtensionList, sizeof kExtensionList);
    copyNameField(record->longName, sizeof record->longName, name);
    copyNameField(record->shortName, sizeof record->shortName, name);
    record->formatFlags = kFormatFlags;
    return resNoError;
}

}  // namespace halvorn
