// selGetFormat: exactly the five fields for index 0, nothing for any other index, and names that
// never overflow their fields.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "hostapp/runtime/runtime.h"
#include "importer/entry/entry.h"

namespace {

using namespace halvorn;

// Drives xImportEntry with selGetFormat and compares whole byte arrays, so a field that is
// missing, misplaced or too long shows up as a differing byte. askFormat passes the array's
// address as the second argument, and expectedRecord builds the image it must match. The array is
// 16 bytes longer than the record, which catches writes just past its end. The later tests call
// fittedNameLength and copyNameField directly, with names built to land on, or one byte past, a
// field's limit.
constexpr std::uint8_t kCanary = 0xCD;
using RecordBytes = std::array<std::uint8_t, sizeof(FormatDescRecord) + 16>;

RecordBytes canaryRecord()
{
    RecordBytes bytes;
    bytes.fill(kCanary);
    return bytes;
}

// The index travels in param1 and the record's address in param2; the return value is the
// selector's result code.
std::int32_t askFormat(std::intptr_t param1, RecordBytes& bytes)
{
    return xImportEntry(selGetFormat, host::hostParams(), param1, reinterpret_cast<std::intptr_t>(bytes.data()));
}

// The canary record with what index 0 must write, byte by byte, and nothing else.
RecordBytes expectedRecord(const std::string& name)
{
    // Starting from the canary makes unwritten bytes part of the expectation: bytes 8 to 11, for
    // example, must still hold 0xCD.
    RecordBytes bytes = canaryRecord();
    const std::uint8_t head[] = {0x56, 0x49, 0x56, 0x41, 0x08, 0xE0, 0x00, 0x00};  // 'AVIV', 0xE008
    std::memcpy(bytes.data(), head, sizeof head);
    // The extra byte copies the terminating zero. "AVI Movie" fills bytes 12 to 20, the zero goes
    // to 21, and 22 to 267 stay canary.
    std::memcpy(bytes.data() + 12, name.c_str(), name.size() + 1);
    std::memcpy(bytes.data() + 268, name.c_str(), name.size() + 1);
    const std::uint8_t extensions[] = {0x61, 0x76, 0x69, 0x00, 0x00};
    std::memcpy(bytes.data() + 300, extensions, sizeof extensions);
    return bytes;
}

// Each test sets the host's locale; the one the process had is put back afterwards.
class FormatTest : public ::testing::Test {
protected:
    void TearDown() override { host::setLocale(savedLocale_); }

private:
    // Initialised when the fixture is constructed, so it is read before the test body changes the
    // locale.
    const std::string savedLocale_ = host::currentLocale();
};

TEST_F(FormatTest, IndexZeroWritesExactlyTheFiveFields)
{
    host::setLocale("en_US");
    // All three values have zero in their low 32 bits, so the upper half of param1 must not affect
    // the index.
    const std::intptr_t zeroLowBits[] = {0, std::intptr_t{1} << 32, static_cast<std::intptr_t>(0xFFFFFFFF00000000u)};
    for (const std::intptr_t param1 : zeroLowBits) {
        SCOPED_TRACE(param1);
        RecordBytes bytes = canaryRecord();
        ASSERT_EQ(askFormat(param1, bytes), resNoError);
        EXPECT_EQ(bytes, expectedRecord("AVI Movie"));
    }
}

TEST_F(FormatTest, OtherIndicesLeaveTheRecordAlone)
{
    // The mirror case: (1 << 32) | 1 has low bits 1, and -1 and 0x80000000 must not pass for index
    // 0 either.
    const std::intptr_t nonZeroLowBits[] = {1, 2, -1, (std::intptr_t{1} << 32) | 1, 0x80000000};
    for (const std::intptr_t param1 : nonZeroLowBits) {
        SCOPED_TRACE(param1);
        RecordBytes bytes = canaryRecord();
        EXPECT_EQ(askFormat(param1, bytes), resNoMoreFormats);
        EXPECT_EQ(bytes, canaryRecord());
    }
}

TEST_F(FormatTest, NameFollowsTheHostLocale)
{
    host::setLocale("de_DE");
    RecordBytes bytes = canaryRecord();
    ASSERT_EQ(askFormat(0, bytes), resNoError);
    EXPECT_EQ(bytes, expectedRecord("AVI-Film"));
}

struct FitCase {
    const char* what;
    std::string name;
    // Counts the terminating zero, so at most capacity - 1 bytes of text fit.
    std::size_t capacity;
    std::size_t fitted;
};

TEST(FittedNameLength, CutsOnlyBetweenCharacters)
{
    const std::string euro = "\xE2\x82\xAC";          // 3 bytes
    const std::string clapper = "\xF0\x9F\x8E\xAC";   // 4 bytes
    // With capacity 256 the limit is 255 bytes: 253 + 2 fits exactly, while 254 + 2 would need
    // 256, so the whole character goes and 254 remain. Eight four-byte characters against a limit
    // of 31 leave seven, which is 28 bytes. Capacity 0 must give 0 and not wrap around in the
    // subtraction.
    const FitCase cases[] = {
        {"short name", "AVI Movie", 256, 9},
        {"empty", "", 32, 0},
        {"exactly the long field", std::string(255, 'a'), 256, 255},
        {"one byte too long", std::string(256, 'a'), 256, 255},
        {"two-byte character fits", std::string(253, 'a') + "\xC3\xA9", 256, 255},
        {"two-byte character straddles", std::string(254, 'a') + "\xC3\xA9", 256, 254},
        {"three-byte character straddles", std::string(30, 'a') + euro, 32, 30},
        {"three-byte character ends on the limit", std::string(28, 'a') + euro + "b", 32, 31},
        {"four-byte characters only", clapper + clapper + clapper + clapper + clapper + clapper + clapper + clapper, 32, 28},
        {"text ends at a zero byte", std::string("ab\0cd", 5), 32, 2},
        {"no room for text", "AVI", 1, 0},
        {"no field at all", "AVI", 0, 0},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fittedNameLength(c.name, c.capacity), c.fitted);
    }
}

TEST(CopyNameField, WritesTheFittedTextAndOneZeroInsideTheField)
{
    struct Case {
        std::string name;
        std::string text;  // what the field must hold, followed by one zero byte
    };
    const Case cases[] = {
        {std::string(29, 'x') + "\xC3\xA9\xC3\xA9", std::string(29, 'x') + "\xC3\xA9"},  // 31 bytes fill it
        {std::string(30, 'x') + "\xC3\xA9", std::string(30, 'x')},                           // cut short by 1
    };
    for (const Case& c : cases) {
        // Eight bytes more than the 32 handed to copyNameField, so a write beyond the field lands
        // in the buffer and is seen.
        std::array<char, 40> buffer;
        buffer.fill('#');
        copyNameField(buffer.data(), 32, c.name);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        // Everything behind the terminator must still be '#', inside the field too: 8 bytes in the
        // first case, 9 in the second.
        EXPECT_EQ(std::string(buffer.data() + c.text.size() + 1, buffer.end()),
                  std::string(buffer.size() - c.text.size() - 1, '#'));
    }
}

}  // namespace
