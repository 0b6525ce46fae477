// halvorn-host run as a person runs it: the formats command, the plug-in checks, exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/cli/cli_test_support.h"

namespace {

using halvorn::cli::testing::pluginLibrary;
using halvorn::cli::testing::runHost;
using ::testing::HasSubstr;

// Checks what the host prints and the status it exits with, for listing formats, loading a plug-in
// library and handling its own command line. No media file is needed: the tests pass arguments,
// and in places environment assignments, to a fresh process and search its output for fragments.
// Together they fix the meaning of the statuses: 0 for success and help, 1 when a library cannot
// be used, 2 when the command line is wrong. Most tests loop over a table, with a trace naming the
// failing row.
TEST(HalvornHostFormats, PrintsTheFormatAndTheResources)
{
    // Empty locale variables count as unset, so the language of the machine running the test
    // cannot change the names expected below.
    const auto run = runHost("formats", "LC_ALL= LC_MESSAGES= LANG=");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("format 0: type 'AVIV' flags 0xE008 name \"AVI Movie\" short name \"AVI Movie\" extensions avi\n"));
    EXPECT_THAT(run.output, HasSubstr("resource IMPT 1000 language 1033: 6 bytes, code 'MPEG'"));
    EXPECT_THAT(run.output, HasSubstr("resource TYPE 1000 language 1033: 6 bytes, code 'IMPT'"));
    // Formats are numbered from 0, so the absence of number 1 shows that there is a single one.
    EXPECT_EQ(run.output.find("format 1"), std::string::npos);
}

TEST(HalvornHostFormats, JsonAndTheLocaleFromOptionOrEnvironment)
{
    struct Case {
        const char* arguments;
        const char* environment;
        const char* name;
    };
    // The rows cover the option before and after the command, and the environment through LC_ALL
    // or, with that empty, LANG. In the second row the two disagree: de_DE in the environment
    // loses to en_US from the option, giving the English name.
    const Case cases[] = {
        {"--locale de_DE formats --json", "LC_ALL=", "AVI-Film"},
        {"formats --json --locale en_US", "LC_ALL=de_DE.UTF-8", "AVI Movie"},  // the option wins; after the command too
        {"formats --json", "LC_ALL=de_DE.UTF-8", "AVI-Film"},
        {"formats --json", "LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8", "AVI-Film"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = runHost(c.arguments, c.environment);
        ASSERT_EQ(run.status, 0) << run.output;
        const auto json = nlohmann::json::parse(run.output);
        ASSERT_EQ(json["formats"].size(), 1u);
        EXPECT_EQ(json["formats"][0]["long_name"], c.name);
        EXPECT_EQ(json["formats"][0]["short_name"], c.name);
        EXPECT_EQ(json["formats"][0]["type"], "AVIV");
        EXPECT_EQ(json["formats"][0]["flags"], "0xE008");
        EXPECT_EQ(json["formats"][0]["extensions"], nlohmann::json::array({"avi"}));
        EXPECT_EQ(json["resources"].size(), 2u);
        EXPECT_EQ(json["resources"][0]["code"], "MPEG");
    }
}

TEST(HalvornHostPlugin, LibrariesThatAreNoImporterAreNotLoaded)
{
    // The process id keeps test processes that run at the same time from sharing this file.
    const std::string truncated = ::testing::TempDir() + "halvorn_truncated_" + std::to_string(getpid()) + ".so";
    std::filesystem::copy_file(pluginLibrary(), truncated, std::filesystem::copy_options::overwrite_existing);
    // Linkers usually put the section header table at the end of an ELF file, with 64 bytes per
    // entry in the 64-bit format. Losing 100 bytes therefore leaves the start of the file intact
    // while its header points past the end.
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) - 100);
    struct Case {
        std::string plugin;
        const char* message;
    };
    // The rows fail at different stages: a sound library without the importer's section, an ELF
    // file that is cut off, a path that does not exist, and a file that is not ELF at all. Each
    // stage has its own message.
    const Case cases[] = {
        {halvorn::cli::testing::buildDir() + "/lib/libhalvorn-platform.so", "carries no .halvorn.rsrc section: it is not a Halvorn importer"},
        {truncated, "is a damaged ELF file"},
        {"/nonexistent/halvorn-avi.so", "cannot be read"},
        {"/etc/hostname", "is not a 64-bit little-endian ELF library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const auto run = runHost("--plugin '" + c.plugin + "' formats");
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(run.output, HasSubstr(c.message));
    }
    // The loop uses EXPECT checks, which do not return early, so this removal is still reached
    // after a failure.
    std::filesystem::remove(truncated);
}

TEST(HalvornHostUsage, HelpSucceedsAndUsageErrorsGiveTwo)
{
    // The empty entry asks for the help of the program itself, the others for that of a command.
    for (const char* command : {"", "formats", "info", "frames", "audio"}) {
        SCOPED_TRACE(command);
        const auto run = runHost(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.output, HasSubstr("Usage:"));
    }
    // The status must be 2 although x.avi is not created here: a file that cannot be opened would
    // give 1, so the arguments have to be judged first. Among the rows, frames is refused both
    // with neither --hash nor --out and with the two together.
    for (const char* arguments : {"", "nonsense", "info", "frames x.avi --order sideways", "frames x.avi --every 0",
                                  "frames x.avi --out d --size 12", "frames x.avi", "audio x.avi", "info --jobs 0 x.avi",
                                  "frames x.avi --hash --out d", "formats --bogus"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(runHost(arguments).status, 2);
    }
}

TEST(HalvornHostUsage, HelpAndUnknownCommandsSayWhatToDo)
{
    struct Case {
        const char* arguments;
        int status;
        // Fragments that must all appear in the output, in any order.
        std::vector<const char*> says;
    };
    // A near miss such as comapre gets a suggestion, while nonsense gets the list of commands. In
    // the --trace row the option comes first, and the word after it must still be recognised as
    // the mistaken command.
    const Case cases[] = {
        {"help", 0, {"Commands:", "  help ", "Exit status: 0 success;", "JSON Lines", "Examples:\n  halvorn-host info "}},
        {"--help", 0, {"Usage: halvorn-host [OPTIONS] COMMAND", "Exit status:"}},
        {"help frames", 0, {"Usage: halvorn-host frames [OPTIONS] FILE", "--order sequential|reverse|random=sequential", "--count N=all"}},
        {"audio --help", 0, {"--format wav|f32le=wav", "--chunk N=4096"}},
        {"nonsense", 2, {"halvorn-host: unknown command 'nonsense'\nthe commands: formats, info, frames"}},
        {"comapre x.avi", 2, {"unknown command 'comapre'; did you mean 'compare'?"}},
        {"--trace inf x.avi", 2, {"unknown command 'inf'; did you mean 'info'?"}},
        {"help bogus", 2, {"unknown command 'bogus'"}},
        {"", 2, {"halvorn-host: give a command: formats, info"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto run = runHost(c.arguments);
        EXPECT_EQ(run.status, c.status);
        for (const char* text : c.says) EXPECT_THAT(run.output, HasSubstr(text));
        // No parser internals in what a person reads.
        EXPECT_THAT(run.output, ::testing::Not(HasSubstr("ENUM")));
        EXPECT_THAT(run.output, ::testing::Not(HasSubstr("->")));
    }
}

}  // namespace
