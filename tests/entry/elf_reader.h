// A bounded reader of the parts of a 64-bit little-endian ELF file the library tests look at:
// section contents by name, the defined symbols of the dynamic and the link symbol tables, the
// needed libraries and the DT_FLAGS_1 bits. Every offset and size is checked against the file, so
// a damaged file gives an error instead of a crash.
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace halvorn_test {

class ElfReader {
public:
    explicit ElfReader(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        header_ = read<Elf64_Ehdr>(0);
        if (std::memcmp(header_.e_ident, ELFMAG, SELFMAG) != 0 || header_.e_ident[EI_CLASS] != ELFCLASS64 ||
            header_.e_ident[EI_DATA] != ELFDATA2LSB)
            throw std::runtime_error(path + " is not a 64-bit little-endian ELF file");
        if (header_.e_shentsize != sizeof(Elf64_Shdr)) throw std::runtime_error("unexpected section header size");
        for (std::size_t i = 0; i < header_.e_shnum; ++i)
            sections_.push_back(read<Elf64_Shdr>(header_.e_shoff + i * sizeof(Elf64_Shdr)));
        if (header_.e_shstrndx >= sections_.size()) throw std::runtime_error("no section name table");
    }

    // The bytes of the named section, or nothing when the file has no such section.
    std::optional<std::string> section(const std::string& name) const
    {
        const Elf64_Shdr& names = sections_[header_.e_shstrndx];
        for (const Elf64_Shdr& s : sections_) {
            if (stringAt(names, s.sh_name) == name) return contents(s);
        }
        return std::nullopt;
    }

    struct Symbol {
        std::string name;
        unsigned type;  // STT_FUNC, STT_OBJECT, ...
    };

    // Symbols of .dynsym that the file defines (not the ones it imports).
    std::vector<Symbol> definedDynamicSymbols() const { return definedSymbols(SHT_DYNSYM); }

    // Symbols of .symtab (the link's, local ones included) that the file defines; none when stripped.
    std::vector<Symbol> definedLinkSymbols() const { return definedSymbols(SHT_SYMTAB); }

    // The libraries the file names as needed (DT_NEEDED), in order.
    std::vector<std::string> neededLibraries() const
    {
        std::vector<std::string> needed;
        bool ended = false;
        forEachEntry<Elf64_Dyn>(SHT_DYNAMIC, [&](const Elf64_Dyn& entry, const std::string& strings) {
            ended = ended || entry.d_tag == DT_NULL;
            if (!ended && entry.d_tag == DT_NEEDED)
                needed.push_back(nameAt(strings, static_cast<std::uint32_t>(entry.d_un.d_val)));
        });
        return needed;
    }

    // The DT_FLAGS_1 bits (DF_1_NODELETE, ...); 0 when the file has none.
    std::uint64_t flags1() const
    {
        std::uint64_t flags = 0;
        forEachEntry<Elf64_Dyn>(SHT_DYNAMIC, [&](const Elf64_Dyn& entry, const std::string&) {
            if (entry.d_tag == DT_FLAGS_1) flags = entry.d_un.d_val;
        });
        return flags;
    }

private:
    std::vector<Symbol> definedSymbols(std::uint32_t tableType) const
    {
        std::vector<Symbol> symbols;
        forEachEntry<Elf64_Sym>(tableType, [&](const Elf64_Sym& symbol, const std::string& strings) {
            if (symbol.st_shndx != SHN_UNDEF)
                symbols.push_back({nameAt(strings, symbol.st_name), ELF64_ST_TYPE(symbol.st_info)});
        });
        return symbols;
    }

    // Calls visit(entry, its string table) for each entry of every section of that type.
    template <typename Entry, typename Visit>
    void forEachEntry(std::uint32_t sectionType, Visit visit) const
    {
        for (const Elf64_Shdr& s : sections_) {
            if (s.sh_type != sectionType) continue;
            if (s.sh_link >= sections_.size()) throw std::runtime_error("a section without its string table");
            const std::string entries = contents(s);
            const std::string strings = contents(sections_[s.sh_link]);
            for (std::size_t at = 0; at + sizeof(Entry) <= entries.size(); at += sizeof(Entry)) {
                Entry entry;
                std::memcpy(&entry, entries.data() + at, sizeof entry);
                visit(entry, strings);
            }
        }
    }

    template <typename T>
    T read(std::uint64_t offset) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) throw std::runtime_error("read past the file");
        T value;
        std::memcpy(&value, bytes_.data() + offset, sizeof value);
        return value;
    }

    std::string contents(const Elf64_Shdr& s) const
    {
        if (s.sh_type == SHT_NOBITS) return std::string(s.sh_size, '\0');
        if (s.sh_offset > bytes_.size() || bytes_.size() - s.sh_offset < s.sh_size)
            throw std::runtime_error("section past the end of the file");
        return std::string(bytes_.data() + s.sh_offset, s.sh_size);
    }

    std::string stringAt(const Elf64_Shdr& table, std::uint32_t offset) const { return nameAt(contents(table), offset); }

    static std::string nameAt(const std::string& strings, std::uint32_t offset)
    {
        if (offset >= strings.size()) throw std::runtime_error("string offset past its table");
        return std::string(strings.c_str() + offset, strnlen(strings.c_str() + offset, strings.size() - offset));
    }

    std::vector<char> bytes_;
    Elf64_Ehdr header_{};
    std::vector<Elf64_Shdr> sections_;
};

}  // namespace halvorn_test
