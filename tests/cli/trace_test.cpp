// --trace: a well-formed line per selector call, in call order, naming the file and the
// arguments that matter, on every command; nothing without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

using halvorn::cli::testing::runHost;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Runs the host with --trace, picks the trace lines out of its output and splits them into
// selector, arguments, result and thread. The tests then compare the sequence of selectors with
// the calls a command should make, and look for argument fragments in call order. The clips behind
// the file commands are made once for the fixture.
struct TraceLine {
    std::string selector, rest, result, thread;
};

// The trace lines of an output, each checked against the line's grammar.
std::vector<TraceLine> traceLines(const std::string& output)
{
    // Four groups are kept: selector, arguments, result name and thread. The numeric result and
    // the microseconds must be present but are not captured, since the time differs from run to
    // run. Static, so the pattern is compiled once.
    static const std::regex grammar(R"(trace (sel\w+)(.*) -> (res\w+) \(-?\d+\) \d+ us thread (main|\d+))");
    std::vector<TraceLine> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("trace ")) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, grammar)) << line;
        // A malformed line has already failed the test above; skipping it lets the remaining lines
        // still be collected.
        if (m.empty()) continue;
        lines.push_back({m[1], m[2], m[3], m[4]});
    }
    return lines;
}

class TraceTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_trace");
        ASSERT_TRUE(clips_->made);
    }
    static void TearDownTestSuite() { clips_.reset(); }
};

TEST_F(TraceTest, OneLinePerSelectorCall)
{
    const std::string clip = "'" + clips_->clip + "'";
    struct Case {
        std::string arguments;
        std::vector<std::string> selectors;
        std::vector<std::string> fragments;  // in the trace lines, in this order
    };
    // selGetFrame appears twice because the command asks for --count 2.
    const std::vector<std::string> framed = {"selStartup", "selOpenFile", "selGetInfo", "selGetFrame", "selGetFrame", "selCloseFile",
                                             "selShutdown"};
    // Listing the formats takes two calls for one format: index 1 answers resNoMoreFormats, which
    // ends the loop. The second picture has frameTime 1 * 100 = 100. A chunk of 40000 splits the
    // clip's 76800 audio frames into 40000 and 36800.
    const Case cases[] = {
        {"--trace formats", {"selStartup", "selGetFormat", "selGetFormat", "selShutdown"}, {"index=0 -> resNoError", "index=1 -> resNoMoreFormats"}},
        {"--trace info " + clip, {"selStartup", "selOpenFile", "selGetInfo", "selCloseFile", "selShutdown"},
         {"selOpenFile file=clip.avi ref=0x", "selGetInfo file=clip.avi video=yes 64x48 2500/100 audio=yes 2 ch", "selCloseFile file=clip.avi"}},
        // The option may also follow the command.
        {"frames " + clip + " --count 2 --hash --size 32x24 --trace", framed,
         {"file=clip.avi frameTime=0 dest=32x24 -> resNoError", "file=clip.avi frameTime=100 dest=32x24 -> resNoError"}},
        {"--trace audio " + clip + " --chunk 40000 --out '" + (clips_->dir / "trace.wav").string() + "'",
         {"selStartup", "selOpenFile", "selGetInfo", "selImportAudio", "selImportAudio", "selCloseFile", "selShutdown"},
         {"position=0 frames=40000", "position=40000 frames=36800"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = runHost(c.arguments);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::vector<TraceLine> lines = traceLines(run.output);
        std::vector<std::string> selectors;
        std::string joined;
        for (const TraceLine& line : lines) {
            selectors.push_back(line.selector);
            // The line is rebuilt without time and thread, so a fragment can run on into the
            // result, as in "index=0 -> resNoError".
            joined += line.selector + line.rest + " -> " + line.result + "\n";
            EXPECT_EQ(line.thread, "main");
        }
        EXPECT_THAT(selectors, ElementsAreArray(c.selectors));
        std::size_t from = 0;
        for (const std::string& fragment : c.fragments) {
            const std::size_t at = joined.find(fragment, from);
            EXPECT_NE(at, std::string::npos) << fragment << " after offset " << from << " in\n" << joined;
            // The search goes on from the start of the match, not its end, so two fragments may
            // lie in the same line. A missing fragment leaves the offset alone and the later ones
            // are still looked for.
            if (at != std::string::npos) from = at;
        }
    }
}

TEST_F(TraceTest, NamesTheHostThreadAndIsSilentWhenOff)
{
    const std::string files = "'" + clips_->clip + "' '" + clips_->audioOnly + "'";
    const auto jobs = runHost("--trace info --jobs 2 " + files);
    ASSERT_EQ(jobs.status, 0) << jobs.output;
    for (const TraceLine& line : traceLines(jobs.output)) {
        const bool fileSelector = line.selector != "selStartup" && line.selector != "selShutdown";
        // Checked in both directions: startup and shutdown must be on the main thread, and the
        // selectors that work on a file must not be.
        EXPECT_EQ(line.thread != "main", fileSelector) << line.selector << " on " << line.thread;
    }
    // The same files without --trace, to show that the option alone brings the trace lines.
    const auto quiet = runHost("info " + files);
    EXPECT_THAT(quiet.output, ::testing::Not(HasSubstr("trace ")));
}

}  // namespace
