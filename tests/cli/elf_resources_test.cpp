// The ELF resource reader on the built plug-in, on damaged copies of it and on section contents.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "hostapp/cli/plugin/elf_resources.h"
#include "tests/cli/cli_test_support.h"

namespace {

using halvorn::cli::ResourceStatus;
using Bytes = std::vector<std::uint8_t>;

// The resource reader is tried at two levels. The fixture loads the built plug-in into memory, and
// its tests cut or patch copies of those bytes, write them to one scratch file and expect a
// particular status from readResources. Offsets to patch are found by walking the library's own
// section table, so they follow the build. The last test skips files and ELF altogether and hands
// section contents built in memory to parseResources.
Bytes readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty vector; the size assertion in SetUp turns that
    // into a failure.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ElfResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = readFile(halvorn::cli::testing::pluginLibrary());
        // Makes sure the header copy below stays within the bytes read, and stops the test when
        // the plug-in has not been built.
        ASSERT_GT(library_.size(), sizeof(Elf64_Ehdr)) << halvorn::cli::testing::pluginLibrary();
        std::memcpy(&elf_, library_.data(), sizeof elf_);
    }
    // Also runs for tests that never wrote a copy; remove then fails and its result is ignored.
    void TearDown() override { std::remove(copy_.c_str()); }

    // Writes bytes to a scratch file and reads its resources.
    halvorn::cli::ResourceReading readCopy(const Bytes& bytes)
    {
        // Truncation matters because a test may write a shorter copy over a longer one. The
        // temporary stream closes at the end of the statement, so the reader sees the complete
        // file.
        std::ofstream(copy_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return halvorn::cli::readResources(copy_);
    }

    // The file offset of field `field` (a byte offset inside Elf64_Shdr) of the section named name.
    std::size_t sectionHeaderField(const char* name, std::size_t field) const
    {
        // Header of the section that holds the section names; each sh_name is an offset into its
        // content. Headers are copied out with memcpy because a byte vector promises no alignment
        // for them.
        Elf64_Shdr names;
        std::memcpy(&names, &library_[elf_.e_shoff + elf_.e_shstrndx * sizeof(Elf64_Shdr)], sizeof names);
        for (std::size_t i = 0; i < elf_.e_shnum; ++i) {
            Elf64_Shdr s;
            const std::size_t at = elf_.e_shoff + i * sizeof(Elf64_Shdr);
            std::memcpy(&s, &library_[at], sizeof s);
            // For entry 3 and sh_offset, which lies 24 bytes into a 64-byte header, the result is
            // e_shoff + 3 x 64 + 24 = e_shoff + 216.
            if (std::strcmp(reinterpret_cast<const char*>(&library_[names.sh_offset + s.sh_name]), name) == 0) return at + field;
        }
        // Marks the test as failed without ending it: the ASSERT macros cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "no section " << name;
        return 0;
    }

    Bytes library_;
    Elf64_Ehdr elf_{};
    // The process id keeps test processes running at the same time from overwriting each other's
    // copy.
    std::string copy_ = ::testing::TempDir() + "elf_copy_" + std::to_string(getpid()) + ".so";
};

TEST_F(ElfResourcesTest, BuiltPluginCarriesBothRecords)
{
    const auto reading = halvorn::cli::readResources(halvorn::cli::testing::pluginLibrary());
    ASSERT_EQ(reading.status, ResourceStatus::ok);
    ASSERT_EQ(reading.resources.size(), 2u);
    // The two constants are named after the codes they carry, not the record types: mpeg is the
    // data of the IMPT record, impt that of the TYPE record.
    const Bytes mpeg{0x00, 0x00, 0x47, 0x45, 0x50, 0x4D};
    const Bytes impt{0x00, 0x00, 0x54, 0x50, 0x4D, 0x49};
    EXPECT_EQ(reading.resources[0].type, "IMPT");
    EXPECT_EQ(reading.resources[0].data, mpeg);
    EXPECT_EQ(halvorn::cli::resourceCode(reading.resources[0]), "MPEG");
    EXPECT_EQ(reading.resources[1].type, "TYPE");
    EXPECT_EQ(reading.resources[1].data, impt);
    for (const auto& r : reading.resources) {
        EXPECT_EQ(r.id, 1000);
        EXPECT_EQ(r.language, 1033);
    }
    EXPECT_TRUE(halvorn::cli::declaresImporter(reading.resources));
}

TEST_F(ElfResourcesTest, OtherLibrariesAndNonLibraries)
{
    // A sound ELF library without the section must be told apart from a damaged one.
    EXPECT_EQ(halvorn::cli::readResources(halvorn::cli::testing::buildDir() + "/lib/libhalvorn-platform.so").status,
              ResourceStatus::noSection);
    EXPECT_EQ(halvorn::cli::readResources("/nonexistent/halvorn-avi.so").status, ResourceStatus::cannotRead);
    // A directory exists and yet cannot be read as a file.
    EXPECT_EQ(halvorn::cli::readResources("/tmp").status, ResourceStatus::cannotRead);
    // An empty file, by contrast, is readable and simply not ELF.
    EXPECT_EQ(readCopy({}).status, ResourceStatus::notElf64);
    Bytes bigEndian = library_;
    // Only the identification byte changes and the rest stays as built, so the reader has to
    // refuse on that byte alone.
    bigEndian[EI_DATA] = ELFDATA2MSB;
    EXPECT_EQ(readCopy(bigEndian).status, ResourceStatus::notElf64);
    Bytes elf32 = library_;
    elf32[EI_CLASS] = ELFCLASS32;
    EXPECT_EQ(readCopy(elf32).status, ResourceStatus::notElf64);
}

TEST_F(ElfResourcesTest, TruncatedCopiesAreRefusedWithoutReadingPastTheEnd)
{
    // The section table sits at the end of the file; every cut below loses part of the header,
    // the table or the content the table describes.
    const std::size_t cuts[] = {1, 63, sizeof(Elf64_Ehdr), static_cast<std::size_t>(elf_.e_shoff) + 1,
                                static_cast<std::size_t>(elf_.e_shoff) + sizeof(Elf64_Shdr) * 3 + 7, library_.size() - 1};
    // Cuts 1 and 63 end inside the 64-byte file header. A cut at 64 keeps the header whole, but
    // its table offset now points past the end. The next two end 1 and 199 bytes into the table,
    // and the last loses a single byte.
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        const auto status = readCopy(Bytes(library_.begin(), library_.begin() + static_cast<std::ptrdiff_t>(cut))).status;
        EXPECT_TRUE(status == ResourceStatus::notElf64 || status == ResourceStatus::malformedElf) << static_cast<int>(status);
    }
}

TEST_F(ElfResourcesTest, DamagedTablesAndSections)
{
    // Takes the bytes by value, so library_ stays intact and every case carries just one kind of
    // damage.
    auto patch64 = [](Bytes bytes, std::size_t at, std::uint64_t value) {
        std::memcpy(&bytes[at], &value, sizeof value);
        return bytes;
    };
    auto patch16 = [](Bytes bytes, std::size_t at, std::uint16_t value) {
        std::memcpy(&bytes[at], &value, sizeof value);
        return bytes;
    };
    // These are the positions of the two header fields in the file, not their values; the value of
    // sh_offset is read into contentAt below.
    const std::size_t rsrcOffset = sectionHeaderField(".halvorn.rsrc", offsetof(Elf64_Shdr, sh_offset));
    const std::size_t rsrcSize = sectionHeaderField(".halvorn.rsrc", offsetof(Elf64_Shdr, sh_size));
    std::uint64_t contentAt;
    std::memcpy(&contentAt, &library_[rsrcOffset], sizeof contentAt);

    struct Case {
        const char* name;
        Bytes bytes;
        ResourceStatus expected;
    };
    const Case cases[] = {
        {"table offset past the end", patch64(library_, offsetof(Elf64_Ehdr, e_shoff), library_.size()), ResourceStatus::malformedElf},
        {"table offset that overflows", patch64(library_, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 8), ResourceStatus::malformedElf},
        {"name table index out of range", patch16(library_, offsetof(Elf64_Ehdr, e_shstrndx), elf_.e_shnum), ResourceStatus::malformedElf},
        {"entry size too small", patch16(library_, offsetof(Elf64_Ehdr, e_shentsize), 32), ResourceStatus::malformedElf},
        {"section content past the end", patch64(library_, rsrcOffset, library_.size() - 4), ResourceStatus::malformedElf},
        {"section size past the end", patch64(library_, rsrcSize, ~0ull), ResourceStatus::malformedElf},
        {"no section table", patch64(library_, offsetof(Elf64_Ehdr, e_shoff), 0), ResourceStatus::noSection},
        {"content with a wrong magic", [&] { Bytes b = library_; b[contentAt] = 'X'; return b; }(), ResourceStatus::malformedSection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readCopy(c.bytes).status, c.expected);
    }
}

// Builds a 12-byte header (magic, version, count) followed by the records. The count is written as
// given and never compared with the records, which lets a case announce more than it supplies.
Bytes sectionContent(std::uint32_t version, std::uint32_t count, const Bytes& records)
{
    Bytes out{'H', 'R', 'S', 'C'};
    // Least significant byte first: version 1 becomes 1, 0, 0, 0.
    for (std::uint32_t v : {version, count})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

TEST(ResourceSectionParse, RecordsAreBoundedBySection)
{
    // A record is a 12-byte header, ending in the data length 6, and then 6 bytes of data, 18 in
    // all. The cases below cut it to 17 bytes, one short of its data, and to 11, one short of its
    // header. The second record differs only in its last four bytes.
    const Bytes type = {'T', 'Y', 'P', 'E', 0xE8, 0x03, 0x09, 0x04, 6, 0, 0, 0, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49};
    const Bytes other = {'T', 'Y', 'P', 'E', 0xE8, 0x03, 0x09, 0x04, 6, 0, 0, 0, 0x00, 0x00, 0x46, 0x46, 0x46, 0x46};
    struct Case {
        const char* name;
        Bytes bytes;
        ResourceStatus expected;
        bool importer;
    };
    const Case cases[] = {
        {"one TYPE record", sectionContent(1, 1, type), ResourceStatus::ok, true},
        {"a TYPE record of another code", sectionContent(1, 1, other), ResourceStatus::ok, false},
        {"no records", sectionContent(1, 0, {}), ResourceStatus::ok, false},
        {"version 2", sectionContent(2, 1, type), ResourceStatus::malformedSection, false},
        {"more records announced than present", sectionContent(1, 2, type), ResourceStatus::malformedSection, false},
        {"a huge record count", sectionContent(1, 0xFFFFFFFF, type), ResourceStatus::malformedSection, false},
        {"record data cut short", sectionContent(1, 1, Bytes(type.begin(), type.end() - 1)), ResourceStatus::malformedSection, false},
        {"record header cut short", sectionContent(1, 1, Bytes(type.begin(), type.begin() + 11)), ResourceStatus::malformedSection, false},
        {"shorter than the header", Bytes{'H', 'R', 'S', 'C', 1, 0}, ResourceStatus::malformedSection, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<halvorn::cli::Resource> resources;
        EXPECT_EQ(halvorn::cli::parseResources(c.bytes, &resources), c.expected);
        // Checked after refusals too. With two records announced and one present, the first is a
        // valid importer record, yet the list must not declare an importer once parsing has
        // failed.
        EXPECT_EQ(halvorn::cli::declaresImporter(resources), c.importer);
    }
}

}  // namespace
