// What halvorn-host says about a file the importer refuses: the cause from the host's own look at
// the path and the header, on stderr, with the importer's result beside it and exit status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

namespace fs = std::filesystem;
using halvorn::cli::testing::ffmpeg;
using halvorn::cli::testing::runHost;
using halvorn::cli::testing::runHostSplit;
using ::testing::HasSubstr;

// Builds a series of paths that cannot be opened as a supported AVI, each broken in its own way,
// and runs the host on them one after another. A table pairs the function that creates the file
// with the cause and result expected in the message. The loop creates the file, then runs info as
// text, info as JSON and frames on it, so the three must agree on the cause. The files live in the
// scratch folder of the generated clips, which also supplies the source for the truncated case.
TEST(FileDiagnosis, EachCauseIsNamedWithTheImportersResult)
{
    const halvorn::cli::testing::GeneratedClips clips("halvorn_diagnosis");
    ASSERT_TRUE(clips.made);
    const fs::path dir = clips.dir;
    struct Case {
        const char* name;
        // Creates the file at the given path and returns whether that worked; the missing file is
        // left uncreated and reports success. A std::function is needed because one of the lambdas
        // captures the clips.
        std::function<bool(const std::string&)> make;
        const char* cause;
        // Names who refused: the FIFO is answered by the host itself, the others by the importer's
        // selOpenFile.
        const char* result;
    };
    // Every name ends in .avi, so the cause has to come from the path's type or its content. The
    // cut file keeps 12 bytes, just the RIFF tag, length and form type, which still identify it as
    // AVI.
    const Case cases[] = {
        {"missing.avi", [](const std::string&) { return true; }, "No such file or directory", "selOpenFile refused: resBadFile (2)"},
        {"folder.avi", [](const std::string& p) { return fs::create_directory(p); }, "Is a directory", "selOpenFile refused: resBadFile (2)"},
        // Opening a FIFO would wait for a writer: the host must not hand it over, nor block itself.
        {"fifo.avi", [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; },
         "a FIFO (named pipe), not a regular file; not handed to the importer", "the host answers resBadFile (2)"},
        {"empty.avi", [](const std::string& p) { return std::ofstream(p).good(); }, "empty (0 bytes)", "selOpenFile refused: resBadFile (2)"},
        {"table.avi", [](const std::string& p) { return bool(std::ofstream(p) << "a,b,c\n1,2,3\n"); },
         "not an AVI file but text (it begins \"a,b,c 1,2,3 \")", "selOpenFile refused: resBadFile (2)"},
        {"matroska.avi",
         [](const std::string& p) { return ffmpeg("-f lavfi -i testsrc=size=64x48 -t 0.2 -c:v mjpeg -f matroska '" + p + "'"); },
         "not an AVI file but a Matroska or WebM file", "selOpenFile refused: resBadFile (2)"},
        {"cut.avi", [&](const std::string& p) { fs::copy_file(clips.clip, p); fs::resize_file(p, 12); return true; },
         "the file is cut short: 12 bytes of the ", "selOpenFile refused: resBadFile (2)"},
        {"extensible.avi",
         [](const std::string& p) {
             // No container is given, so ffmpeg picks AVI from the extension in the path.
             return ffmpeg("-f lavfi -i testsrc=size=64x48 -f lavfi -i sine=sample_rate=96000 -t 0.2 -c:v mjpeg -c:a pcm_s24le '" + p + "'");
         },
         "audio stream 1: PCM 24-bit 96 kHz, 1 channel, WAVE_FORMAT_EXTENSIBLE: the importer does not take this format",
         "selOpenFile refused: resBadFile (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        ASSERT_TRUE(c.make(path));
        // On stderr alone, nothing of it on stdout.
        const auto text = runHostSplit("info '" + path + "'", "timeout 30");
        // The runs are started under timeout, which exits with 124 when it has to stop a command,
        // so a host that hangs fails this check instead of blocking the suite.
        EXPECT_EQ(text.status, 1) << text.err;
        EXPECT_EQ(text.out, "");
        EXPECT_THAT(text.err, HasSubstr(path + ": " + c.cause));
        EXPECT_THAT(text.err, HasSubstr(std::string("(") + c.result + ")"));

        const auto json = runHostSplit("info --json '" + path + "'", "timeout 30");
        EXPECT_EQ(json.status, 1);
        // In JSON mode the error object arrives on standard output, where text mode must print
        // nothing.
        const auto object = nlohmann::json::parse(json.out);
        EXPECT_EQ(object["error"]["code"], 2);
        EXPECT_THAT(object["error"]["string"].get<std::string>(), HasSubstr(c.cause));

        const auto frames = runHost("frames '" + path + "' --hash", "timeout 30");
        EXPECT_EQ(frames.status, 1);
        EXPECT_THAT(frames.output, HasSubstr(path + ": " + c.cause));
    }
}

}  // namespace
