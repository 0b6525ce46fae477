// info --jobs N: the file selectors from several host threads at once (run under ThreadSanitizer,
// where the halvorn-host being run is a ThreadSanitizer build too and fails on a race).
#include <gtest/gtest.h>

#include <sstream>

#include "tests/cli/cli_test_support.h"
#include "tests/cli/generated_clips.h"

namespace {

TEST(InfoJobs, SameAnswersInFileOrderAsOneThread)
{
    const halvorn::cli::testing::GeneratedClips clips("halvorn_cli_jobs");
    ASSERT_TRUE(clips.made);
    std::string files;
    for (int i = 0; i < 8; ++i) files += " '" + (i % 2 ? clips.audioOnly : clips.clip) + "'";
    files += " /etc/hostname";
    const auto serial = halvorn::cli::testing::runHost("info --json" + files);
    const auto parallel = halvorn::cli::testing::runHost("info --json --jobs 4" + files);
    EXPECT_EQ(serial.status, 1);  // the last file is refused
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.output, serial.output);
    std::istringstream in(parallel.output);
    int objects = 0;
    for (std::string line; std::getline(in, line);) objects += line.starts_with("{\"file\":") ? 1 : 0;
    EXPECT_EQ(objects, 9);
}

}  // namespace
