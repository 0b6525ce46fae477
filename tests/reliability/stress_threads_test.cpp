// Many host threads and the main thread together open, read and close generated files for a
// given time: frames in random order, then backward steps, a long play or steps back and forth
// with a rest in the middle (the sources rest after kRestMs, so their decoders are freed and made
// again within a session), each showing the index asked for; audio in chunks of random
// size from a rewind on, equal to a single-threaded import of the same file; the information the
// same every time. Then the same with platform faults injected at random: every failure comes back
// as its result code, a repeat of the request works, and nothing is left alive.
//
// Sizes come from the environment (scripts/stress sets them for long and soak runs):
//   HALVORN_STRESS_SECONDS (default 4 per test), HALVORN_STRESS_THREADS (host threads besides the
//   main thread, default 4), HALVORN_STRESS_FILES (distinct files, default 4), HALVORN_STRESS_FAULT_RATE
//   (per operation, default 0.05), HALVORN_STRESS_REPORT_SECONDS (a progress line that often,
//   default none).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"
#include "tests/support/plugin_session.h"
#include "tests/support/test_seed.h"

namespace {

using namespace halvorn;
using halvorn_test::PluginSession;
using Clock = std::chrono::steady_clock;
using Channels = std::vector<std::vector<float>>;

double envNumber(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atof(text) : fallback;
}

struct Sizes {
    double seconds = envNumber("HALVORN_STRESS_SECONDS", 4);
    int threads = static_cast<int>(envNumber("HALVORN_STRESS_THREADS", 4));
    int files = static_cast<int>(envNumber("HALVORN_STRESS_FILES", 4));
    double faultRate = envNumber("HALVORN_STRESS_FAULT_RATE", 0.05);
    double reportSeconds = envNumber("HALVORN_STRESS_REPORT_SECONDS", 0);
};

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

avigen::ClipOptions clip(avigen::Video video, avigen::Audio audio, int channels, int sampleRate)
{
    avigen::ClipOptions options;
    options.video = video;
    options.width = 96;
    options.height = 64;
    options.frames = 30;
    options.audio = audio;
    options.channels = channels;
    options.sampleRate = sampleRate;
    return options;
}

// One file and what a single-threaded run read from it.
struct Clip {
    std::string path;
    int width = 0, height = 0, frames = 0;
    FileInfoRecord info{};
    Channels audio;  // the whole audio, per channel; empty for a file without audio
};

std::vector<Clip> makeClips(int count)
{
    using avigen::Audio;
    using avigen::Video;
    const avigen::ClipOptions kinds[] = {
        clip(Video::RawBgr24, Audio::PcmS16, 2, 8000), clip(Video::Mjpeg, Audio::PcmU8, 1, 11025),
        clip(Video::Mpeg4, Audio::PcmS16, 1, 8000),    clip(Video::H264, Audio::PcmS16, 2, 16000),
        clip(Video::Ffv1, Audio::None, 2, 8000),       clip(Video::Mjpeg, Audio::PcmS16, 2, 22050),
    };
    std::vector<Clip> clips;
    for (int k = 0; k < count; ++k) {
        avigen::ClipOptions options = kinds[k % std::size(kinds)];
        options.frames += k / static_cast<int>(std::size(kinds));  // more files than kinds: each its own
        Clip c;
        c.path = avigen::clipPath(options);
        c.width = options.width;
        c.height = options.height;
        c.frames = options.frames;
        PluginSession file(c.path);
        EXPECT_EQ(file.openResult, resNoError) << c.path;
        EXPECT_EQ(file.info(c.info), resNoError) << c.path;
        if (c.info.hasAudio != 0) {
            c.audio.resize(static_cast<std::size_t>(c.info.channelCount));
            EXPECT_EQ(file.audio(0, static_cast<std::uint32_t>(c.info.audioLength), c.audio), resNoError) << c.path;
        }
        clips.push_back(std::move(c));
    }
    return clips;
}

// What the threads saw, shared between them.
class Tally {
public:
    std::atomic<long> calls{0}, sessions{0};

    void failure(const std::string& call, std::int32_t code)
    {
        std::lock_guard lock(mutex_);
        ++failures_[call + " " + (resultName(code) != nullptr ? resultName(code) : std::to_string(code))];
    }
    void wrong(const std::string& what)
    {
        std::lock_guard lock(mutex_);
        if (wrong_.size() < 20) wrong_.push_back(what);
        ++wrongCount_;
    }
    long wrongCount()
    {
        std::lock_guard lock(mutex_);
        return wrongCount_;
    }
    std::string report()
    {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& [what, count] : failures_) text += "  " + what + ": " + std::to_string(count) + "\n";
        for (const std::string& what : wrong_) text += "  WRONG " + what + "\n";
        return text;
    }

private:
    std::mutex mutex_;
    std::map<std::string, long> failures_;
    std::vector<std::string> wrong_;
    long wrongCount_ = 0;
};

// The codes a call may give while faults are injected; without faults, only resNoError.
struct Allowed {
    std::int32_t a, b;
    bool has(std::int32_t code) const { return code == resNoError || code == a || code == b; }
};

constexpr int kAttempts = 12;  // a repeat after a failure must work well before this
// The sources' rest delay in these runs, and the pause that lets them rest.
constexpr long kRestMs = 5;
constexpr auto kRest = std::chrono::milliseconds(3 * kRestMs);

class Reader {
public:
    Reader(const Clip& clip, std::mt19937& random, Tally& tally, bool faults)
        : clip_(clip), random_(random), tally_(tally), faults_(faults)
    {
    }

    void run()
    {
        ++tally_.sessions;
        PluginSession file(clip_.path);
        if (!check("open", file.openResult, {resBadFile, resNoTiming})) return;
        FileInfoRecord info{};
        if (check("info", file.info(info), {resNoError, resNoError}) &&
            std::memcmp(&info, &clip_.info, sizeof info) != 0)
            tally_.wrong(clip_.path + ": the information differs from a single open's");
        readFrames(file);
        if (!clip_.audio.empty()) readAudio(file);
        check("close", file.close(), {resNoError, resNoError});
    }

private:
    // Counts the call; false when it failed (with a code it may give, else it is counted wrong).
    bool check(const char* call, std::int32_t code, Allowed allowed)
    {
        ++tally_.calls;
        if (code == resNoError) return true;
        if (!faults_ || !allowed.has(code))
            tally_.wrong(clip_.path + ": " + call + " answered " + std::to_string(code));
        else
            tally_.failure(call, code);
        return false;
    }

    void readFrames(PluginSession& file)
    {
        std::uniform_int_distribution<int> any(0, clip_.frames - 1);
        std::vector<int> order;
        for (int k = 0; k < 6; ++k) order.push_back(any(random_));
        const int run = std::uniform_int_distribution<int>(0, clip_.frames - 3)(random_);
        order.insert(order.end(), {run, run + 1, run + 2});  // consecutive: played without a seek
        const int last = clip_.frames - 1, from = any(random_);
        const std::size_t patternStart = order.size();
        switch (std::uniform_int_distribution<int>(0, 2)(random_)) {
        case 0:  // backward steps
            for (int n = from; n >= std::max(from - 6, 0); --n) order.push_back(n);
            break;
        case 1:  // a long play, to the end
            for (int n = from / 2; n <= last; ++n) order.push_back(n);
            break;
        default:  // back and forth, drifting backward: n, n + 1, n - 1, n, n - 2, ...
            for (int k = 0; k < 8; ++k) order.push_back(std::clamp(from - k / 2 + (k % 2), 0, last));
            break;
        }
        const std::size_t restBefore = patternStart + (order.size() - patternStart) / 2;
        std::vector<std::uint8_t> picture;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int index = order[i];
            if (i == restBefore) std::this_thread::sleep_for(kRest);
            for (int attempt = 0;; ++attempt) {
                if (attempt == kAttempts) {
                    tally_.wrong(clip_.path + ": frame " + std::to_string(index) + " never delivered");
                    return;
                }
                const std::int32_t code = file.frame(index * clip_.info.scale, clip_.width, clip_.height, &picture);
                if (!check("frame", code, {resReadFailed, resReadFailed})) continue;
                const int shown = avigen::readFrameIndex(picture.data(), clip_.width, clip_.height, clip_.width * 4, 4);
                if (shown != index)
                    tally_.wrong(clip_.path + ": frame " + std::to_string(index) + " showed " + std::to_string(shown));
                break;
            }
        }
    }

    // After a failed request the run starts again with a rewind: a plain repeat is not sound yet
    // (see AudioFaults in audio_faults_test.cpp).
    void readAudio(PluginSession& file)
    {
        const std::int64_t length = clip_.info.audioLength;
        Channels channels(clip_.audio.size());
        std::uniform_int_distribution<std::uint32_t> chunk(1, 5000);
        int failures = 0;
        for (std::int64_t position = 0; position < length;) {
            const std::uint32_t count = chunk(random_);
            if (!check("audio", file.audio(position, count, channels), {resReadFailed, resReadFailed})) {
                if (++failures == kAttempts) {
                    tally_.wrong(clip_.path + ": audio at " + std::to_string(position) + " never delivered");
                    return;
                }
                position = 0;
                continue;
            }
            if (!sameAsReference(channels, position, count)) {
                tally_.wrong(clip_.path + ": audio at " + std::to_string(position) + " differs from a single read");
                return;
            }
            position += count;
        }
    }

    bool sameAsReference(const Channels& channels, std::int64_t position, std::uint32_t count) const
    {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const auto at = static_cast<std::size_t>(position + k);
                const float expected = at < clip_.audio[c].size() ? clip_.audio[c][at] : 0.0f;
                if (std::memcmp(&channels[c][k], &expected, sizeof expected) != 0) return false;
            }
        }
        return true;
    }

    const Clip& clip_;
    std::mt19937& random_;
    Tally& tally_;
    bool faults_;
};

class Stress : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(PluginSession::startup(), resStarted);
        clips_ = makeClips(std::max(sizes_.files, 1));
    }
    static void TearDownTestSuite()
    {
        clips_.clear();
        PluginSession::shutdown();
    }

    // Every thread, the main one included, reads random files until the time is up.
    void runAll(bool faults, const char* title)
    {
        const platform_test::ScopedVideoRestDelay shortRest(kRestMs);
        const unsigned seed = halvorn_test::testSeed();
        std::printf("%s: seed %u\n", title, seed);
        Tally tally;
        const long residentAtStart = residentKiB();
        const auto start = Clock::now();
        const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sizes_.seconds));
        auto readUntilDeadline = [&](unsigned threadSeed, bool reports) {
            std::mt19937 random(threadSeed);
            auto nextReport = Clock::now() + std::chrono::duration<double>(sizes_.reportSeconds);
            while (Clock::now() < deadline) {
                const Clip& c = clips_[std::uniform_int_distribution<std::size_t>(0, clips_.size() - 1)(random)];
                Reader(c, random, tally, faults).run();
                if (reports && sizes_.reportSeconds > 0 && Clock::now() >= nextReport) {
                    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                    std::printf("  %.0f s: %ld calls, %.0f calls/s, resident %ld KiB\n", elapsed, tally.calls.load(),
                                double(tally.calls.load()) / elapsed, residentKiB());
                    std::fflush(stdout);
                    nextReport += std::chrono::duration<double>(sizes_.reportSeconds);
                }
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < sizes_.threads; ++t) threads.emplace_back(readUntilDeadline, seed + 1 + unsigned(t), false);
        readUntilDeadline(seed, true);  // the main thread: its commands go through the worker
        for (std::thread& thread : threads) thread.join();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

        std::printf("%s: %d host threads + main, %zu files, %.1f s, %ld sessions, %ld calls, %.0f calls/s, "
                    "resident %ld KiB at start, %ld KiB at end\n%s",
                    title, sizes_.threads, clips_.size(), elapsed, tally.sessions.load(), tally.calls.load(),
                    double(tally.calls.load()) / elapsed, residentAtStart, residentKiB(), tally.report().c_str());
        std::fflush(stdout);
        EXPECT_EQ(tally.wrongCount(), 0) << tally.report();
        EXPECT_GT(tally.sessions.load(), sizes_.threads) << "every thread should finish a file at least";
        EXPECT_EQ(platform_test::liveObjectCount(), 0);
        EXPECT_EQ(host::liveHandleCount(), 0);
        EXPECT_EQ(host::liveRasterCount(), 0);
    }

    static inline Sizes sizes_;
    static inline std::vector<Clip> clips_;
};

TEST_F(Stress, ManyThreadsReadManyFilesAndEveryFrameAndSampleIsRight)
{
    runAll(false, "stress");
}

TEST_F(Stress, InjectedPlatformFaultsSurfaceAsTheirCodesAndLaterRequestsWork)
{
    const double rate = sizes_.faultRate;
    const std::uint64_t seed = halvorn_test::testSeed();
    using platform_test::Fault;
    const platform_test::ScopedFault faults[] = {
        {Fault::openFile, E_FAIL, rate, seed},   {Fault::getDuration, E_FAIL, rate, seed + 1},
        {Fault::seek, E_FAIL, rate, seed + 2},   {Fault::update, E_FAIL, rate, seed + 3},
        {Fault::lock, E_FAIL, rate, seed + 4},
    };
    runAll(true, "stress with faults");
}

}  // namespace
