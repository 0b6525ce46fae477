// The registration resources of the ELF build, in the section ".halvorn.rsrc" that halvorn-host
// reads from the library file before loading it. Layout, packed and little-endian:
//   "HRSC", uint32 version 1, uint32 recordCount,
//   per record: char type[4], uint16 id, uint16 language, uint32 size, then size data bytes.
// The records are those of resources.rc.
#include <bit>
#include <cstddef>
#include <cstdint>

namespace halvorn {
namespace {

static_assert(std::endian::native == std::endian::little, "the section is written in host byte order");

#pragma pack(push, 1)
struct ResourceRecord {
    char type[4];
    std::uint16_t id;
    std::uint16_t language;
    std::uint32_t size;
    std::uint8_t data[6];
};

struct ResourceSection {
    char magic[4];
    std::uint32_t version;
    std::uint32_t recordCount;
    ResourceRecord records[2];
};
#pragma pack(pop)

static_assert(sizeof(ResourceRecord) == 18);
static_assert(sizeof(ResourceSection) == 48);

constexpr std::uint16_t kResourceId = 1000;
constexpr std::uint16_t kLanguageEnglishUS = 1033;

// `retain` keeps the section through --gc-sections; `used` keeps the unreferenced constant.
[[gnu::section(".halvorn.rsrc"), gnu::used, gnu::retain]] const ResourceSection kResources = {
    {'H', 'R', 'S', 'C'},
    1,
    2,
    {
        {{'I', 'M', 'P', 'T'}, kResourceId, kLanguageEnglishUS, 6, {0x00, 0x00, 0x47, 0x45, 0x50, 0x4D}},  // 'MPEG'
        {{'T', 'Y', 'P', 'E'}, kResourceId, kLanguageEnglishUS, 6, {0x00, 0x00, 0x54, 0x50, 0x4D, 0x49}},  // 'IMPT'
    },
};

}  // namespace
}  // namespace halvorn
