/*
 * Picks a seed for a test and ties it to that test's failures. testSeed takes the number from the
 * environment or from std::random_device and hands it to a listener, which is created and
 * registered with GoogleTest on the first draw. GoogleTest then calls that listener for every
 * assertion result and at each test's end, with a mutex guarding the shared list.
 */
#include "tests/support/test_seed.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

namespace halvorn_test {
namespace {

constexpr const char* kSeedVariable = "HALVORN_TEST_SEED";

// Prints the seeds the running test drew with each of its failures; forgets them when a test ends.
class SeedReporter : public ::testing::EmptyTestEventListener {
public:
    void remember(unsigned seed)
    {
        const std::lock_guard lock(mutex_);
        seeds_.push_back(seed);
    }

private:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed()) return;
        const std::lock_guard lock(mutex_);
        for (unsigned seed : seeds_) std::printf("%s=%u repeats this test's random choices\n", kSeedVariable, seed);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::lock_guard lock(mutex_);
        seeds_.clear();
    }

    std::mutex mutex_;
    std::vector<unsigned> seeds_;
};

SeedReporter& reporter()
{
    // Owned by GoogleTest's listener list once appended.
    static SeedReporter* const instance = [] {
        auto* made = new SeedReporter;
        ::testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *instance;
}

}  // namespace

unsigned testSeed()
{
    const char* given = std::getenv(kSeedVariable);
    // An empty variable counts as unset.
    if (given == nullptr || *given == '\0') {
        const unsigned seed = std::random_device{}();
        reporter().remember(seed);
        return seed;
    }
    unsigned seed = 0;
    const char* end = given + std::strlen(given);
    const auto [stop, error] = std::from_chars(given, end, seed);
    // Remembered before the check, so that the failure added below already prints it. "12x" parses
    // as 12 but stops short of the end and fails the test.
    reporter().remember(seed);
    if (error != std::errc{} || stop != end) ADD_FAILURE() << kSeedVariable << " is not a seed: " << given;
    return seed;
}

}  // namespace halvorn_test
