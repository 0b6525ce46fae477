// The budgets a host sets through the environment (HALVORN_FRAME_CACHE_MB, HALVORN_DECODE_AHEAD_MB):
// what is taken and what leaves the default.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/src/process/budget_setting.h"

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

// A default sized to the machine stays within its floor and ceiling; a shared budget gives out no
// more than is left, and takes back what is given.
TEST(BudgetSetting, MachineSharesAreBoundedAndASharedBudgetNeverGivesOutMoreThanItHas)
{
    const struct {
        std::size_t divisor, floorMb, ceilingMb, atLeast, atMost;
    } shares[] = {{std::size_t{1} << 40, 64, 512, 64, 64}, {1, 1, 2, 2, 2}, {64, 8, 1 << 19, 8, 1 << 19}};
    for (const auto& c : shares) {
        const std::size_t mb = platform_impl::machineShareMb(c.divisor, c.floorMb, c.ceilingMb);
        EXPECT_GE(mb, c.atLeast) << "divisor " << c.divisor;
        EXPECT_LE(mb, c.atMost) << "divisor " << c.divisor;
    }
    platform_impl::SharedBudget budget(10);
    const struct {
        long change;  // > 0: take that much; < 0: give that much back
        std::size_t answer, used;
    } steps[] = {{4, 4, 4}, {8, 6, 10}, {1, 0, 10}, {-3, 0, 7}, {5, 3, 10}, {-20, 0, 0}};
    for (const auto& step : steps) {
        if (step.change > 0) {
            EXPECT_EQ(budget.take(static_cast<std::size_t>(step.change)), step.answer) << "take " << step.change;
        } else {
            budget.give(static_cast<std::size_t>(-step.change));
        }
        EXPECT_EQ(budget.used(), step.used) << "after " << step.change;
    }
}

}  // namespace
