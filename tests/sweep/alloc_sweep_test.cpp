// The allocation-and-thread-failure sweep: a whole session (open, info, frames in order and at
// random, audio, close, then a fresh open of the same file read the same way) with the n-th
// allocation or thread start after start-up failing, for n = first, first + 1, ... until a session
// makes no failure any more (or up to last). Each n runs in a child process of its own, so that a
// crash or a hang is seen as one. Every answer must be the clean session's or a refusal with a
// defined code; the failing session's close leaves no platform object or host handle alive; the
// fresh open answers exactly as the clean session does.
//
// HALVORN_SWEEP_FIRST, HALVORN_SWEEP_LAST (0: until no failure is left to make) and
// HALVORN_SWEEP_TIMEOUT (seconds a session may take) set the range; scripts/stress --alloc-sweep
// runs the whole of it. The table of outcomes goes to standard output.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hostapp/runtime/runtime.h"
#include "importer/host/results.h"
#include "platform/test_seams.h"
#include "tests/support/avigen.h"
#include "tests/support/plugin_session.h"
#include "tests/sweep/alloc_fail.h"
#include "tests/sweep/child_process.h"
#include "tests/sweep/sweep_clip.h"

namespace {

using namespace halvorn;
using halvorn_test::environmentNumber;
using halvorn_test::sweepClip;
using halvorn_test::inChild;
using halvorn_test::PluginSession;

struct Answer {
    std::int32_t code;
    std::uint64_t hash;
};

constexpr std::size_t kMaxAnswers = 64;
struct Answers {
    std::size_t count = 0;
    std::array<Answer, kMaxAnswers> items{};
    void add(std::int32_t code, std::uint64_t hash = 0)
    {
        if (count < kMaxAnswers) items[count++] = {code, hash};
    }
};

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ull;

std::uint64_t fnv1a(const void* data, std::size_t size, std::uint64_t hash = kFnvBasis)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

struct Clip {
    const char* name;
    avigen::ClipOptions options;
};
void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

// Frames asked for after the run in order: jumps, steps back, a repeat, and one past the end.
constexpr std::array<int, 9> kRandomOrder{7, 2, 9, 3, 3, 0, 8, 5, 10};
constexpr std::uint32_t kAudioChunk = 4096;
// The answer of a request the session did not make.
constexpr std::int32_t kNotAsked = -2;

// One session of the clip; the driver's own allocations are kept out of the count.
Answers runSession(const std::string& path, const avigen::ClipGeometry& size, int frames)
{
    Answers answers;
    std::u16string wide;
    {
        alloc_fail::Pause pause;
        wide = host::toUtf16(path);
    }
    PluginSession file(std::move(wide));
    answers.add(file.openResult);
    if (file.openResult != resNoError) return answers;

    FileInfoRecord info{};
    const std::int32_t infoResult = file.info(info);
    answers.add(infoResult, fnv1a(&info, sizeof info));

    const HostRasterFuncs& raster = *host::hostParams()->funcs->rasterFuncs;
    auto frame = [&](int n) {
        RasterHandle destination;
        {
            alloc_fail::Pause pause;
            const RECT bounds{0, 0, size.width, size.height};
            destination = raster.rasterNew(&bounds);
        }
        FrameRequest request{};
        request.destWidth = size.width;
        request.destHeight = size.height;
        request.frameTime = n * 100;
        request.destRaster = destination;
        const std::int32_t result = xImportEntry(selGetFrame, host::hostParams(), reinterpret_cast<std::intptr_t>(file.handle()),
                                                 reinterpret_cast<std::intptr_t>(&request));
        std::uint64_t hash = 0;
        if (result == resNoError) {
            const RasterRecord& pixels = **destination;
            hash = kFnvBasis;
            for (int y = 0; y < size.height; ++y)
                hash = fnv1a(pixels.pixels + std::ptrdiff_t(y) * pixels.rowBytes, std::size_t(size.width) * 4, hash);
        }
        alloc_fail::Pause pause;
        raster.rasterDispose(destination);
        answers.add(result, hash);
    };
    for (int n = 0; n < frames; ++n) frame(n);
    for (int n : kRandomOrder) frame(n);

    std::vector<std::vector<float>> channels;
    {
        alloc_fail::Pause pause;
        channels.assign(2, std::vector<float>(kAudioChunk));
    }
    const std::int64_t length = info.audioLength;
    auto audio = [&](std::int64_t position) {
        std::array<float*, 2> buffers{channels[0].data(), channels[1].data()};
        AudioRequest request{};
        request.position = position;
        request.frameCount = kAudioChunk;
        request.channelBuffers = buffers.data();
        const std::int32_t result = xImportEntry(selImportAudio, host::hostParams(), reinterpret_cast<std::intptr_t>(file.handle()),
                                                 reinterpret_cast<std::intptr_t>(&request));
        std::uint64_t hash = 0;
        if (result == resNoError) {
            hash = kFnvBasis;
            for (const auto& channel : channels) hash = fnv1a(channel.data(), channel.size() * sizeof(float), hash);
        }
        answers.add(result, hash);
    };
    // After a refusal the import starts again from 0, as a host does: the plug-in reads audio in
    // sequence and would go on from where the stream stands.
    bool refused = false;
    for (std::int64_t position = 0; position < length; position += kAudioChunk) {
        if (refused) {
            answers.add(kNotAsked);
            continue;
        }
        audio(position);
        refused = answers.items[answers.count - 1].code != resNoError;
    }
    audio(0);
    answers.add(file.close());
    return answers;
}

// What one n gave.
struct Verdict {
    bool reached = false;        // the armed failure was made
    bool refused = false;        // some answer was a refusal the clean session did not give
    bool wrongSuccess = false;   // an answer neither the clean one nor a refusal with a defined code
    bool leaked = false;         // objects or handles alive after the failing session
    bool changedReopen = false;  // the fresh open answered otherwise than the clean session
    int firstBadAnswer = -1;
    std::int32_t badCode = 0;
    long liveAfter = 0;
};

bool isDefinedRefusal(std::int32_t code)
{
    return code == resMemoryError || code == resReadFailed || code == resBadFile || code == resNoTiming;
}

bool sameAnswers(const Answers& a, const Answers& b)
{
    if (a.count != b.count) return false;
    for (std::size_t i = 0; i < a.count; ++i)
        if (a.items[i].code != b.items[i].code || a.items[i].hash != b.items[i].hash) return false;
    return true;
}

Verdict judge(const Answers& failing, const Answers& reopened, const Answers& clean, long liveAfter)
{
    Verdict v;
    v.liveAfter = liveAfter;
    v.leaked = liveAfter != 0;
    for (std::size_t i = 0; i < failing.count; ++i) {
        const Answer& got = failing.items[i];
        const Answer& want = i < clean.count ? clean.items[i] : Answer{-1, 0};
        if ((got.code == want.code && got.hash == want.hash) || got.code == kNotAsked) continue;
        if (got.code != resNoError && isDefinedRefusal(got.code)) {
            v.refused = true;
            continue;
        }
        if (!v.wrongSuccess) {
            v.firstBadAnswer = static_cast<int>(i);
            v.badCode = got.code;
        }
        v.wrongSuccess = true;
    }
    v.changedReopen = !sameAnswers(reopened, clean);
    return v;
}

// What answer i of a session is.
std::string stepName(int i, int frames)
{
    if (i < 0) return "-";
    if (i == 0) return "open";
    if (i == 1) return "info";
    if (i < 2 + frames) return "frame " + std::to_string(i - 2);
    if (i < 2 + frames + int(kRandomOrder.size())) return "frame " + std::to_string(kRandomOrder[std::size_t(i - 2 - frames)]) + " (random)";
    return "audio or close, answer " + std::to_string(i);
}

struct Tally {
    long tried = 0, absorbed = 0, refused = 0, crashed = 0, hung = 0, leaked = 0, wrong = 0, changed = 0;
    std::vector<std::string> notes;
    int frames = 0;
    int hangNotes = 0;
    void note(long n, const char* what, const Verdict* v = nullptr)
    {
        if (notes.size() >= 40 || (std::strcmp(what, "hang") == 0 && ++hangNotes > 10)) return;
        char line[200];
        if (v != nullptr)
            std::snprintf(line, sizeof line, "n=%ld %s (%s: code %d; live %ld)", n, what,
                          stepName(v->firstBadAnswer, frames).c_str(), v->badCode, v->liveAfter);
        else
            std::snprintf(line, sizeof line, "n=%ld %s", n, what);
        notes.emplace_back(line);
    }
};

class AllocationSweep : public testing::TestWithParam<Clip> {};

TEST_P(AllocationSweep, EveryFailureGivesACodeAndLeavesTheNextOpenClean)
{
    if (!alloc_fail::available()) GTEST_SKIP() << "no allocation interposer under the sanitizers";
    const Clip& clip = GetParam();
    const std::string path = avigen::clipPath(clip.options);
    const avigen::ClipGeometry size = avigen::geometry(clip.options);
    const int frames = clip.options.frames;
    const long first = environmentNumber("HALVORN_SWEEP_FIRST", 1);
    const long last = environmentNumber("HALVORN_SWEEP_LAST", 300);
    const std::chrono::seconds timeout{environmentNumber("HALVORN_SWEEP_TIMEOUT", 20)};

    // The clean session, twice (the second open finds what the first one learned), in a child
    // like the others so that this process starts no thread before it forks them.
    struct Clean {
        Answers first, again;
        long long calls;
    } clean;
    bool crashed, hung;
    ASSERT_TRUE(inChild(clean, timeout, crashed, hung, [&] {
        Clean c;
        PluginSession::startup();
        alloc_fail::arm(0);
        c.first = runSession(path, size, frames);
        alloc_fail::disarm();
        c.calls = alloc_fail::counted();
        c.again = runSession(path, size, frames);
        return c;
    }));
    ASSERT_TRUE(sameAnswers(clean.first, clean.again));
    ASSERT_GT(clean.first.count, 20u);

    Tally tally;
    tally.frames = frames;
    constexpr long kUnreachedToEnd = 20;
    long unreached = 0;
    long n = first;
    for (; last == 0 || n <= last; ++n) {
        Verdict v;
        const bool answered = inChild(v, timeout, crashed, hung, [&] {
            PluginSession::startup();
            alloc_fail::arm(n);
            const Answers failing = runSession(path, size, frames);
            Verdict verdict;
            verdict.reached = alloc_fail::disarm();
            const long live = platform_test::liveObjectCount() + host::liveHandleCount();
            const Answers reopened = runSession(path, size, frames);
            const bool reached = verdict.reached;
            if (std::getenv("HALVORN_SWEEP_VERBOSE") != nullptr)
                for (std::size_t i = 0; i < failing.count; ++i)
                    std::fprintf(stderr, "n=%ld %s: %d %016llx, clean %d %016llx\n", n, stepName(int(i), frames).c_str(),
                                 failing.items[i].code, (unsigned long long)failing.items[i].hash, clean.first.items[i].code,
                                 (unsigned long long)clean.first.items[i].hash);
            verdict = judge(failing, reopened, clean.first, live);
            verdict.reached = reached;
            return verdict;
        });
        const bool bad = !answered || v.leaked || v.wrongSuccess || v.changedReopen;
        // The whole session ran without meeting the n-th call. Threads make the count vary from
        // run to run: the sweep ends after a run of such sessions.
        if (!bad && !v.reached) {
            if (++unreached == kUnreachedToEnd) break;
            continue;
        }
        unreached = 0;
        ++tally.tried;
        if (!answered) {
            ++(hung ? tally.hung : tally.crashed);
            tally.note(n, hung ? "hang" : "crash");
            continue;
        }
        if (v.leaked) ++tally.leaked, tally.note(n, "objects left", &v);
        if (v.wrongSuccess) ++tally.wrong, tally.note(n, "wrong success", &v);
        if (v.changedReopen) ++tally.changed, tally.note(n, "next open answered otherwise", &v);
        if (!v.leaked && !v.wrongSuccess && !v.changedReopen) ++(v.refused ? tally.refused : tally.absorbed);
    }
    const bool complete = last == 0 || n <= last;
    std::printf("allocation sweep %s: n = %ld..%ld of %lld calls in a clean session%s\n", clip.name, first,
                n - 1 - (complete ? unreached : 0), clean.calls, complete ? " (no failure left to make)" : "");
    std::printf("  tried %ld: right answer %ld, refused with a code %ld, crash %ld, hang %ld, objects left %ld, "
                "wrong success %ld, next open otherwise %ld\n",
                tally.tried, tally.absorbed, tally.refused, tally.crashed, tally.hung, tally.leaked, tally.wrong, tally.changed);
    for (const std::string& line : tally.notes) std::printf("    %s\n", line.c_str());
    EXPECT_EQ(tally.crashed + tally.hung + tally.leaked + tally.wrong + tally.changed, 0);
}

INSTANTIATE_TEST_SUITE_P(Clips, AllocationSweep,
                         testing::Values(Clip{"Mpeg4", sweepClip(avigen::Video::Mpeg4)},
                                         Clip{"Mjpeg", sweepClip(avigen::Video::Mjpeg)}),
                         [](const testing::TestParamInfo<Clip>& info) { return std::string(info.param.name); });

}  // namespace
