// The budgets a host sets through the environment (HALVORN_FRAME_CACHE_MB, HALVORN_DECODE_AHEAD_MB):
// what is taken and what leaves the default.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/src/budget_setting.h"

namespace {

constexpr const char* kName = "HALVORN_TEST_BUDGET_MB";
constexpr std::size_t kMb = std::size_t{1} << 20;

TEST(BudgetSetting, TakesWholeMegabytesAndKeepsTheDefaultForAnythingElse)
{
    const struct {
        const char* text;  // null: unset
        std::size_t bytes;
    } cases[] = {
        {nullptr, 7 * kMb}, {"", 7 * kMb},    {"0", 0},          {"32", 32 * kMb},      {"1048575", 1048575 * kMb},
        {"1048576", 7 * kMb}, {"-1", 7 * kMb}, {" 5", 7 * kMb}, {"+5", 7 * kMb},      {"5MB", 7 * kMb},
        {"1e3", 7 * kMb},   {"99999999999999999999999", 7 * kMb},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        if (c.text == nullptr)
            unsetenv(kName);
        else
            setenv(kName, c.text, 1);
        EXPECT_EQ(platform_impl::megabytesFromEnvironment(kName, 7), c.bytes);
    }
    unsetenv(kName);
}

}  // namespace
