// check: its verdicts on good files, on files it cannot open, and on a file whose frames the
// platform's test seams make inconsistent (run in-process, so the seams reach the plug-in).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <nlohmann/json.hpp>

#include "hostapp/cli/checks/check.h"
#include "platform/test_seams.h"
#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"
#include "tests/cli/in_process_plugin.h"

namespace {

using halvorn::cli::CheckOptions;
using halvorn::cli::CheckVerdict;
using halvorn::cli::testing::runHost;
using ::testing::HasSubstr;

// Clips are generated once for the suite and judged along two paths. The table test calls
// checkFile directly, arming a fault around the call where a case has one, and reduces the
// verdicts to a map and a first failure. The other tests run the built host binary through a shell
// and compare its text, JSON lines and exit status. All tests read the paths that SetUpTestSuite
// stores in the static members, so none of them may change the files.
class CheckTest : public ::testing::Test {
protected:
    static inline std::unique_ptr<halvorn::cli::testing::GeneratedClips> clips_;
    static inline std::string notAvi_;

    static void SetUpTestSuite()
    {
        clips_ = std::make_unique<halvorn::cli::testing::GeneratedClips>("halvorn_check");
        ASSERT_TRUE(clips_->made);
        notAvi_ = (clips_->dir / "notes.avi").string();
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // any test opens the file.
        std::ofstream(notAvi_) << "not a movie\n";
    }
    // Drops the clips while the test program is still running rather than during static
    // destruction.
    static void TearDownTestSuite() { clips_.reset(); }
};

enum class Clip { audioVideo, audioOnly, notAvi };

struct Fault {
    // Qualified because inside this struct the plain name Fault means the struct itself.
    platform_test::Fault operation;
    HRESULT status;
    double rate;
};

struct CheckCase {
    const char* name;
    Clip clip;
    std::optional<Fault> fault;
    std::map<std::string, bool> passed;  // every verdict expected, by check
    const char* failingCheck;            // the first failing verdict
    const char* failureDetail;           // in its detail
};

TEST_F(CheckTest, VerdictsPerFile)
{
    const CheckCase cases[] = {
        {"good audio and video", Clip::audioVideo, std::nullopt,
         {{"frames in any order", true}, {"duration", true}, {"audio in any chunk size", true}}, "", ""},
        {"good audio only", Clip::audioOnly, std::nullopt, {{"audio in any chunk size", true}}, "", ""},
        {"not an AVI", Clip::notAvi, std::nullopt, {{"open", false}}, "open", "selOpenFile refused"},
        // Seeks that report success without moving: a random order then gets other frames' pictures.
        {"seeks silently skipped", Clip::audioVideo, Fault{platform_test::Fault::seek, S_FALSE, 0.3}, {}, "frames in any order", "differ between sequential and random order"},
        // Decodes that fail now and then: the refusal is the verdict.
        {"updates failing", Clip::audioVideo, Fault{platform_test::Fault::videoUpdate, E_FAIL, 0.05}, {}, "frames in any order", "selGetFrame refused"},
        // Audio reads that fail.
        {"audio reads failing", Clip::audioOnly, Fault{platform_test::Fault::audioUpdate, E_FAIL, 1.0}, {{"audio in any chunk size", false}}, "audio in any chunk size",
         "selImportAudio refused"},
    };
    // One loaded plug-in serves every case, so state left behind by one file or fault would show
    // up in the cases after it.
    halvorn::cli::testing::InProcessPlugin loaded;
    ASSERT_TRUE(loaded.ready());
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.clip == Clip::audioVideo ? clips_->clip : c.clip == Clip::audioOnly ? clips_->audioOnly : notAvi_;
        std::optional<platform_test::ScopedFault> fault;
        if (c.fault) fault.emplace(c.fault->operation, c.fault->status, c.fault->rate);
        const std::vector<CheckVerdict> verdicts = halvorn::cli::checkFile(*loaded.plugin, path, CheckOptions{});
        // Ends the fault as soon as checkFile returns; a case without one leaves the optional
        // empty and this does nothing.
        fault.reset();

        std::map<std::string, bool> passed;
        // Points into verdicts, which is const and lives until the end of the iteration, so the
        // pointer stays valid for the expectations below.
        const CheckVerdict* firstFailure = nullptr;
        for (const CheckVerdict& v : verdicts) {
            // Keyed by check name: two verdicts with the same name would leave only the later one
            // in the map, though firstFailure would still catch a failing earlier one.
            passed[v.check] = v.passed;
            if (!v.passed && firstFailure == nullptr) firstFailure = &v;
        }
        // The two cases with an empty map, whose faults strike at rates of 0.3 and 0.05, are
        // judged by their first failure alone.
        if (!c.passed.empty()) {
            EXPECT_EQ(passed, c.passed);
        }
        if (*c.failureDetail == '\0') {
            // The message after << is evaluated only when the expectation fails, that is when
            // firstFailure is not null, so the dereference is sound.
            EXPECT_EQ(firstFailure, nullptr) << firstFailure->check << ": " << firstFailure->detail;
        } else {
            // ASSERT rather than EXPECT: the lines below dereference the pointer.
            ASSERT_NE(firstFailure, nullptr);
            EXPECT_EQ(firstFailure->check, c.failingCheck);
            EXPECT_THAT(firstFailure->detail, HasSubstr(c.failureDetail));
        }
    }
    // Counted while the plug-in is still loaded, so every platform object must have been released
    // by the checks themselves, after refused calls too.
    EXPECT_EQ(platform_test::liveObjectCount(), 0);
}

TEST_F(CheckTest, CommandPrintsAVerdictPerCheckAndFailsWhenAnyFails)
{
    // Paths are in single quotes because runHost passes the whole line to a shell.
    const auto good = runHost("check '" + clips_->clip + "' '" + clips_->audioOnly + "'");
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_THAT(good.output, HasSubstr("  PASS frames in any order: 40 frames"));
    EXPECT_THAT(good.output, HasSubstr("  PASS duration: 40 frames reported"));
    EXPECT_THAT(good.output, HasSubstr("  PASS audio in any chunk size"));

    const auto mixed = runHost("check '" + clips_->clip + "' '" + notAvi_ + "'");
    // One bad file is enough for status 1, although the other file passes.
    EXPECT_EQ(mixed.status, 1) << mixed.output;
    EXPECT_THAT(mixed.output, HasSubstr("PASS frames in any order"));
    // The newline that ends the file's text is expected as a space in the quoted beginning, which
    // keeps the verdict on one line.
    EXPECT_THAT(mixed.output, HasSubstr(notAvi_ + ":\n  FAIL open: not an AVI file but text (it begins \"not a movie \") (selOpenFile refused: resBadFile (2))"));
}

// check and compare share their output: a summary line after the files, and with --json one
// object per file and line (the summary then on stderr, so stdout stays JSON Lines).
TEST_F(CheckTest, JudgingCommandsSummariseAndWriteJsonLines)
{
    // The second string is the JSON key that names what a verdict is about: check writes "check",
    // compare writes "stream".
    for (const auto& [command, judged] : {std::pair{"check", "check"}, std::pair{"compare", "stream"}}) {
        SCOPED_TRACE(command);
        const std::string files = " '" + clips_->clip + "' '" + notAvi_ + "'";
        const auto text = halvorn::cli::testing::runHostSplit(std::string(command) + files);
        EXPECT_EQ(text.status, 1);
        EXPECT_THAT(text.out, ::testing::EndsWith("\n2 files: 1 PASS, 1 FAIL\n"));

        const auto json = halvorn::cli::testing::runHostSplit(std::string(command) + " --json" + files);
        EXPECT_EQ(json.status, 1);
        // An exact match, so anything else printed on stderr fails the test too.
        EXPECT_EQ(json.err, "2 files: 1 PASS, 1 FAIL\n");
        std::istringstream lines(json.out);
        std::vector<nlohmann::json> objects;
        // parse throws on a line that is not JSON, which fails the test; a summary line on stdout
        // would be caught here.
        for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
        ASSERT_EQ(objects.size(), 2u) << json.out;
        EXPECT_EQ(objects[0]["file"], clips_->clip);
        EXPECT_EQ(objects[0]["passed"], true);
        EXPECT_GE(objects[0]["verdicts"].size(), 2u);
        EXPECT_EQ(objects[1]["passed"], false);
        EXPECT_EQ(objects[1]["verdicts"][0][judged], "open");
        EXPECT_THAT(objects[1]["verdicts"][0]["detail"].get<std::string>(), HasSubstr("selOpenFile refused: resBadFile (2)"));
    }
}

}  // namespace
