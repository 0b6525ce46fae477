#include <cstring>

#include "importer/entry/entry.h"

namespace halvorn {

std::size_t fittedNameLength(std::string_view name, std::size_t capacity)
{
    if (capacity == 0) return 0;
    const std::size_t text = name.find('\0');
    std::size_t length = text == std::string_view::npos ? name.size() : text;
    if (length <= capacity - 1) return length;
    length = capacity - 1;
    // Never end inside a character: back off over continuation bytes (10xxxxxx) to the lead byte.
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    return length;
}

void copyNameField(char* field, std::size_t capacity, std::string_view name)
{
    if (capacity == 0) return;
    const std::size_t length = fittedNameLength(name, capacity);
    std::memcpy(field, name.data(), length);
    field[length] = '\0';
}

}  // namespace halvorn
