// The registration resources of a plug-in, read from the library FILE before it is loaded.
//
// An ELF build of an importer carries its resources in the section ".halvorn.rsrc" (packed,
// little-endian): "HRSC", uint32 version 1, uint32 recordCount, then per record char type[4],
// uint16 id, uint16 language, uint32 size and size bytes of data. Reading is bounded: every offset
// and size in the ELF header, the section header table, the section name table and the section
// itself is checked against the file before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvorn::cli {

struct Resource {
    std::string type;             // four characters: "IMPT", "TYPE"
    std::uint16_t id = 0;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
};

enum class ResourceStatus {
    ok,
    cannotRead,       // the file cannot be opened or read
    notElf64,         // not a little-endian 64-bit ELF file
    malformedElf,     // a header, table or name runs past the file or past its table
    noSection,        // a well-formed library without ".halvorn.rsrc"
    malformedSection, // the section exists but its content is not a valid resource list
};

struct ResourceReading {
    ResourceStatus status = ResourceStatus::cannotRead;
    std::vector<Resource> resources;
};

inline constexpr const char* kResourceSectionName = ".halvorn.rsrc";

// The raw bytes of the section named `sectionName`, or the reason there are none.
ResourceStatus readElfSection(const std::string& path, const std::string& sectionName, std::vector<std::uint8_t>* bytes);

// Parses the section content described above.
ResourceStatus parseResources(const std::vector<std::uint8_t>& bytes, std::vector<Resource>* resources);

// Both steps for the library at path.
ResourceReading readResources(const std::string& path);

// A sentence for a person: "carries no .halvorn.rsrc section (not a Halvorn importer)".
std::string describe(ResourceStatus status);

// True when the resources declare an importer: a "TYPE" record whose code (the 32-bit value after
// its leading 16-bit 0) is 'IMPT'.
bool declaresImporter(const std::vector<Resource>& resources);

// The 32-bit code a 6-byte record carries ('MPEG' for IMPT), as four characters; "" otherwise.
std::string resourceCode(const Resource& resource);

}  // namespace halvorn::cli
