// The importer's band workers: every band runs once, also with several callers at once; rows in
// bands are the bytes of one pass; a 2-core process starts no worker; selShutdown leaves none.
#ifdef __linux__
#include <sched.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/bands/band_pool.h"
#include "importer/entry/entry.h"
#include "importer/host/selectors.h"
#include "importer/streams/convert_frame_rows.h"
#include "importer/streams/streams.h"

namespace {

namespace bands = halvorn::bands;

// Bands for any picture of two rows or more: three workers, bands of one byte.
constexpr bands::BandPolicy kEverythingInBands{3, 0, 1};

// The policy, the workers and the CPU flag mask are set through free functions and outlive a test
// object, so the fixture sets the policy before a test and puts all three back after it. A test
// may change them freely, even when a failed ASSERT makes it return early.
class FrameRowBands : public ::testing::Test {
protected:
    void SetUp() override { bands::setBandPolicy(kEverythingInBands); }
    void TearDown() override
    {
        bands::stopBandWorkers();
        bands::setBandPolicy(bands::defaultBandPolicy());
        // All bits set again: a failed ASSERT in the row test's round with mask 0 would otherwise
        // leave that mask to the tests that follow.
        halvorn::frame_rows::setCpuFlagsMask(~0u);
    }
};

// Threads of this process that carry the band workers' name.
int bandThreadsAlive()
{
    // Asks the kernel rather than the pool, so that a worker the pool has lost count of still
    // shows up. The result is -1 when the task directory cannot be opened, which no expected count
    // equals.
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        // A thread may end between the listing and this open; the name then stays empty and the
        // thread is not counted.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "Halvorn Bands") ++count;
    }
    closedir(tasks);
    return count;
}

// A joined thread may stay listed a moment while the kernel reaps it.
int bandThreadsAliveOnceSettled()
{
    // Waits up to 200 times 5 ms, about a second, and returns at once when the count is already 0.
    // The last count is taken afresh, so workers that really stay alive still fail the test.
    for (int attempt = 0; attempt < 200 && bandThreadsAlive() != 0; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return bandThreadsAlive();
}

// Each caller hands out its own set of bands while the others do the same, so a band given to the
// wrong caller, dropped or run twice leaves a count other than 1 in somebody's vector.
TEST_F(FrameRowBands, EveryBandRunsExactlyOnceWithSeveralCallersAtOnce)
{
    constexpr int kCallers = 4;
    constexpr int kRounds = 300;
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int caller = 0; caller < kCallers; ++caller)
        callers.emplace_back([&, caller] {
            for (int round = 0; round < kRounds; ++round) {
                // Counts run from 1 to 13, shifted by the caller's number so that callers in the
                // same round differ: in round 12, caller 0 asks for 13 bands and caller 1 for 1.
                const int count = 1 + (round + caller) % 13;
                std::vector<int> runs(count, 0);
                // Plain ints do without a lock because each index has its own element. Reading
                // them below relies on runBands returning after its last band has ended; the
                // vector and the lambda live on this stack and would be gone otherwise.
                auto band = [&](int index) noexcept { ++runs[index]; };
                bands::runBands(count, band);
                for (int ran : runs)
                    if (ran != 1) wrong.fetch_add(1);
            }
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    // The limit holds for the process, not per caller: four callers at once still share at most
    // three workers.
    EXPECT_LE(bands::startedBandWorkers(), kEverythingInBands.maxWorkers);
}

TEST_F(FrameRowBands, RowsInBandsAreTheBytesOfOnePass)
{
    struct Case {
        int width, height, sourcePitch, destinationPitch;
    };
    // Heights below, at and above the band count, odd widths, both flips.
    const Case cases[] = {{1, 2, 3, 4},      {17, 3, 51, 68},     {33, 16, 100, 132},  {64, 17, -192, 256},
                          {95, 31, 288, -380}, {1921, 40, -5763, -7684}, {640, 480, 1920, 2560}};
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " pitches " +
                     std::to_string(c.sourcePitch) + "/" + std::to_string(c.destinationPitch));
        const std::size_t sourceRow = static_cast<std::size_t>(std::abs(c.sourcePitch));
        const std::size_t destinationRow = static_cast<std::size_t>(std::abs(c.destinationPitch));
        std::vector<std::uint8_t> source(sourceRow * c.height);
        for (std::uint8_t& byte : source) byte = static_cast<std::uint8_t>(random());
        // Top rows: the first byte of the first row, or of the last one for a negative pitch.
        const std::uint8_t* top = source.data() + (c.sourcePitch < 0 ? sourceRow * (c.height - 1) : 0);
        const auto convert = [&](std::uint8_t sentinel) {
            // The sentinel makes a row that no band wrote stand out against the one-pass picture.
            // Destination pitches are exactly four bytes per pixel, so there is no padding to hide
            // behind.
            std::vector<std::uint8_t> destination(destinationRow * c.height, sentinel);
            // With a negative pitch row 0 lies last in memory: for pitch -380 and 31 rows it
            // starts at byte 380 * 30 = 11400, and later rows step back towards the start.
            std::uint8_t* rowZero = destination.data() + (c.destinationPitch < 0 ? destinationRow * (c.height - 1) : 0);
            halvorn::convertFrameRows(top, rowZero, c.sourcePitch, c.destinationPitch, c.width, c.height);
            return destination;
        };
        // No flag bits, then all of them, so that the kernel chosen under either mask is compared
        // with itself, banded against unbanded.
        for (unsigned mask : {0u, ~0u}) {
            halvorn::frame_rows::setCpuFlagsMask(mask);
            // No workers allowed: this gives the reference picture in one pass.
            bands::setBandPolicy({0, 0, 1});
            const std::vector<std::uint8_t> onePass = convert(0x5A);
            bands::setBandPolicy(kEverythingInBands);
            // Without this check a policy that never splits would compare one pass with another
            // and prove nothing. Even the smallest case, two rows of one pixel, has to give two
            // bands.
            ASSERT_GT(bands::bandCountFor(c.height, std::int64_t{c.width} * 4 * c.height), 1);
            EXPECT_EQ(convert(0x5A), onePass) << halvorn::frame_rows::activeKernelName();
        }
    }
}

TEST_F(FrameRowBands, WorkersStartOnFirstNeedAndEndAtShutdown)
{
    // Other tests in the same process may have left workers running, and the counts below need to
    // begin at 0.
    bands::stopBandWorkers();
    EXPECT_EQ(bandThreadsAliveOnceSettled(), 0);
    std::vector<std::uint8_t> source(3 * 64 * 64, 9), destination(4 * 64 * 64);
    halvorn::convertFrameRows(source.data(), destination.data(), 3 * 64, 4 * 64, 64, 1);  // one row: no band
    EXPECT_EQ(bands::startedBandWorkers(), 0);
    halvorn::convertFrameRows(source.data(), destination.data(), 3 * 64, 4 * 64, 64, 64);
    EXPECT_EQ(bands::startedBandWorkers(), kEverythingInBands.maxWorkers);
    // Counted without waiting, so the workers have to exist under their name by the time
    // convertFrameRows returns.
    EXPECT_EQ(bandThreadsAlive(), kEverythingInBands.maxWorkers);

    // Goes through the plug-in's entry point rather than stopBandWorkers, to show that the
    // shutdown selector itself ends the workers.
    EXPECT_EQ(xImportEntry(halvorn::selShutdown, halvorn::host::hostParams(), 0, 0), halvorn::resNoError);
    EXPECT_EQ(bands::startedBandWorkers(), 0);
    EXPECT_EQ(bandThreadsAliveOnceSettled(), 0);
    // The next picture starts them again.
    halvorn::convertFrameRows(source.data(), destination.data(), 3 * 64, 4 * 64, 64, 64);
    EXPECT_EQ(bandThreadsAlive(), kEverythingInBands.maxWorkers);
}

#ifdef __linux__
// Narrows the thread's CPU affinity to imitate small machines, since defaultBandPolicy takes its
// worker count from the cores it may use.
TEST_F(FrameRowBands, TwoCoresGetNoWorkerAndOnlyBigPicturesGetBands)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Cores {
        int count;
        bool workers;
    };
    for (const Cores cores : {Cores{1, false}, Cores{2, false}, Cores{3, true}}) {
        // A machine with fewer cores than the case needs cannot imitate it, so the case is passed
        // over.
        if (cores.count > CPU_COUNT(&all)) continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        // Takes the first cores from the allowed set instead of counting from 0, as a container
        // may allow, say, cores 4 to 7 alone.
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores.count; ++cpu)
            if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &some), ++taken;
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const bands::BandPolicy policy = bands::defaultBandPolicy();
        // The full set comes back right after the policy is read, before the checks, so that a
        // failed expectation cannot leave the thread confined.
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(policy.maxWorkers > 0, cores.workers) << cores.count << " cores";
        bands::setBandPolicy(policy);
        // A 2160-row picture of 33,177,600 bytes is big enough for bands, so here the workers
        // alone decide.
        EXPECT_EQ(bands::bandCountFor(2160, std::int64_t{3840} * 4 * 2160) > 1, cores.workers) << cores.count;
    }
    // Read again with all cores allowed: the 1080-row picture, 8,294,400 bytes, has to stay in one
    // band however many workers the machine gives.
    bands::setBandPolicy(bands::defaultBandPolicy());
    EXPECT_EQ(bands::bandCountFor(1080, std::int64_t{1920} * 4 * 1080), 1);  // the caches hold a 1080p picture
}
#endif

}  // namespace
