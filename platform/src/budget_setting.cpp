/*
 * Turns an environment variable in megabytes into bytes, so 64 gives 67108864.
 */
#include "budget_setting.h"

#include <cstdlib>

namespace platform_impl {

std::size_t megabytesFromEnvironment(const char* name, std::size_t defaultMb) noexcept
{
    std::size_t mb = defaultMb;
    // The first character must be a digit because strtoull would also accept leading blanks and a
    // sign.
    if (const char* text = std::getenv(name); text != nullptr && *text >= '0' && *text <= '9') {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (end != nullptr && *end == '\0' && value < (1ull << 20)) mb = static_cast<std::size_t>(value);
    }
    return mb << 20;
}

}  // namespace platform_impl
