// Bounded ELF64 section lookup and the resource list parser.
#include "hostapp/cli/plugin/elf_resources.h"

#ifndef _WIN32  // the Windows build reads PE resources instead (pe_resources_win32.cpp)
#include <elf.h>
#endif

#include <cstring>

#include "hostapp/runtime/bounded_file.h"

namespace halvorn::cli {
namespace {

using host::BoundedFile;

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters:
// 06 00 00 00 gives 6. The caller makes sure that sizeof(T) bytes are there.
template <typename T>
T readLittle(const std::uint8_t* p)
{
    T value{};
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{p[i]} << (8 * i));
    return value;
}

#ifndef _WIN32
// A zero-filled header gives section 0; it only matters that a short read is refused.
bool readSectionHeader(BoundedFile& file, const Elf64_Ehdr& elf, std::uint64_t index, Elf64_Shdr* header)
{
    // Entries lie e_shentsize apart, which may be more than the struct's size, so the file's own
    // stride sets the offset and only the known fields are read.
    return file.read(elf.e_shoff + index * elf.e_shentsize, header, sizeof *header);
}
#endif

}  // namespace

#ifndef _WIN32

// Goes from the ELF header to section 0, then to the section name table, and last through the
// sections in order until a name matches. *bytes is left alone until a matching section has passed
// its bounds check.
ResourceStatus readElfSection(const std::string& path, const std::string& sectionName, std::vector<std::uint8_t>* bytes)
{
    BoundedFile file(path);
    if (!file.isOpen()) return ResourceStatus::cannotRead;
    Elf64_Ehdr elf{};
    if (!file.read(0, &elf, sizeof elf)) return ResourceStatus::notElf64;
    if (std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 || elf.e_ident[EI_CLASS] != ELFCLASS64 ||
        elf.e_ident[EI_DATA] != ELFDATA2LSB)
        return ResourceStatus::notElf64;
    if (elf.e_shoff == 0) return ResourceStatus::noSection;  // no section table at all
    // A larger entry is accepted, but a smaller one would make each header read run into the next
    // entry.
    if (elf.e_shentsize < sizeof(Elf64_Shdr)) return ResourceStatus::malformedElf;

    // Large tables keep their true count and name-table index in section 0.
    Elf64_Shdr first{};
    if (!readSectionHeader(file, elf, 0, &first)) return ResourceStatus::malformedElf;
    // A file with 70000 sections stores 0 in e_shnum, and the count comes from sh_size of section
    // 0.
    const std::uint64_t count = elf.e_shnum != 0 ? elf.e_shnum : first.sh_size;
    const std::uint64_t namesIndex = elf.e_shstrndx != SHN_XINDEX ? elf.e_shstrndx : first.sh_link;
    // The division comes first so that the product and sum after it cannot wrap. With 64-byte
    // entries a count of 2^58 would multiply to 2^64, which wraps to 0 and would pass the contains
    // check.
    if (count == 0 || count > (UINT64_MAX - elf.e_shoff) / elf.e_shentsize ||
        !file.contains(elf.e_shoff, count * elf.e_shentsize) || namesIndex >= count)
        return ResourceStatus::malformedElf;

    Elf64_Shdr names{};
    if (!readSectionHeader(file, elf, namesIndex, &names) || names.sh_type != SHT_STRTAB ||
        !file.contains(names.sh_offset, names.sh_size))
        return ResourceStatus::malformedElf;
    // The size has been checked against the file, so a damaged header cannot ask for more memory
    // than the file is long.
    std::vector<char> nameTable(names.sh_size);
    if (!file.read(names.sh_offset, nameTable.data(), names.sh_size)) return ResourceStatus::malformedElf;

    // Section 0 is reserved by the format and is no candidate, so the search starts at 1.
    for (std::uint64_t i = 1; i < count; ++i) {
        Elf64_Shdr section{};
        if (!readSectionHeader(file, elf, i, &section)) return ResourceStatus::malformedElf;
        // This check and the search for a terminator keep the string comparison below inside the
        // name table.
        if (section.sh_name >= nameTable.size()) return ResourceStatus::malformedElf;
        const char* name = nameTable.data() + section.sh_name;
        const std::size_t room = nameTable.size() - section.sh_name;
        if (std::memchr(name, '\0', room) == nullptr) return ResourceStatus::malformedElf;  // unterminated
        if (sectionName != name) continue;
        // A SHT_NOBITS section occupies no space in the file, so its offset leads to no content of
        // its own.
        if (section.sh_type == SHT_NOBITS || !file.contains(section.sh_offset, section.sh_size))
            return ResourceStatus::malformedElf;
        bytes->resize(section.sh_size);
        return file.read(section.sh_offset, bytes->data(), section.sh_size) ? ResourceStatus::ok
                                                                             : ResourceStatus::malformedElf;
    }
    return ResourceStatus::noSection;
}
#endif

// Walks the records with at as the cursor, which never passes bytes.size(), so the subtractions
// below cannot wrap. One record with 6 data bytes moves it from 12 to 24 to 30. *resources is
// replaced only after the whole list has parsed; on a refusal it keeps what it held.
ResourceStatus parseResources(const std::vector<std::uint8_t>& bytes, std::vector<Resource>* resources)
{
    constexpr std::size_t kHeader = 12;
    constexpr std::size_t kRecordHeader = 12;
    if (bytes.size() < kHeader || std::memcmp(bytes.data(), "HRSC", 4) != 0 ||
        readLittle<std::uint32_t>(&bytes[4]) != 1)
        return ResourceStatus::malformedSection;
    const std::uint32_t recordCount = readLittle<std::uint32_t>(&bytes[8]);
    std::size_t at = kHeader;
    std::vector<Resource> parsed;
    // An exaggerated recordCount reserves nothing up front; the loop ends at the first record
    // header that no longer fits.
    for (std::uint32_t i = 0; i < recordCount; ++i) {
        if (bytes.size() - at < kRecordHeader) return ResourceStatus::malformedSection;
        Resource record;
        record.type.assign(reinterpret_cast<const char*>(&bytes[at]), 4);
        record.id = readLittle<std::uint16_t>(&bytes[at + 4]);
        record.language = readLittle<std::uint16_t>(&bytes[at + 6]);
        const std::uint32_t size = readLittle<std::uint32_t>(&bytes[at + 8]);
        at += kRecordHeader;
        // Comparing with the bytes that remain avoids forming at + size before it is known to fit.
        if (bytes.size() - at < size) return ResourceStatus::malformedSection;
        record.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        parsed.push_back(std::move(record));
    }
    *resources = std::move(parsed);
    return ResourceStatus::ok;
}

#ifndef _WIN32
ResourceReading readResources(const std::string& path)
{
    ResourceReading reading;
    std::vector<std::uint8_t> bytes;
    reading.status = readElfSection(path, kResourceSectionName, &bytes);
    // The parser's status replaces the lookup's, so ok means that both steps succeeded.
    if (reading.status == ResourceStatus::ok) reading.status = parseResources(bytes, &reading.resources);
    return reading;
}
#endif

// The phrases have no subject because Plugin::load puts the path in front of them.
std::string describe(ResourceStatus status)
{
    switch (status) {
    case ResourceStatus::ok: return "carries importer resources";
    case ResourceStatus::cannotRead: return "cannot be read";
    case ResourceStatus::notElf64: return "is not a 64-bit little-endian ELF library";
    case ResourceStatus::malformedElf: return "is a damaged ELF file (a header or table runs past the file)";
    case ResourceStatus::noSection:
        return std::string("carries no ") + kResourceSectionName + " section: it is not a Halvorn importer";
    case ResourceStatus::malformedSection: return std::string("has a damaged ") + kResourceSectionName + " section";
    }
    return "unknown status";
}

std::string resourceCode(const Resource& resource)
{
    // Six bytes are the 16-bit value and the 32-bit code; a record of another size gives an empty
    // string, which matches no code.
    if (resource.data.size() != 6) return {};
    // 16-bit 0, then the 32-bit code stored little-endian: 'MPEG' is the bytes 47 45 50 4D.
    std::string code;
    for (int i = 5; i >= 2; --i) code += static_cast<char>(resource.data[static_cast<std::size_t>(i)]);
    return code;
}

bool declaresImporter(const std::vector<Resource>& resources)
{
    // The data 00 00 54 50 4D 49 reads backwards as "IMPT" and makes a TYPE record count. One such
    // record is enough.
    for (const Resource& r : resources)
        if (r.type == "TYPE" && resourceCode(r) == "IMPT") return true;
    return false;
}

}  // namespace halvorn::cli
