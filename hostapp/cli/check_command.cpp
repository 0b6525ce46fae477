// check FILE... [--seed S]: the checks of check.h on each file, a PASS or FAIL line per check.
// Exit status 1 when any check of any file fails.
#include <fmt/format.h>

#include "hostapp/cli/check.h"
#include "hostapp/cli/cli.h"

namespace halvorn::cli {
namespace {

struct CheckCommandOptions {
    std::vector<std::string> files;
    CheckOptions check;
};

int runCheck(const GlobalOptions& global, const CheckCommandOptions& o)
{
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    bool failed = false;
    for (const std::string& path : o.files) {
        fmt::print("{}:\n", path);
        for (const CheckVerdict& verdict : checkFile(*loaded->plugin, path, o.check)) {
            fmt::print("  {} {}: {}\n", verdict.passed ? "PASS" : "FAIL", verdict.check, verdict.detail);
            failed = failed || !verdict.passed;
        }
        std::fflush(stdout);
    }
    return failed ? exitRefused : exitSuccess;
}

}  // namespace

void addCheckCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand(
        "check", "verify each file through the plug-in: frames in any order, the duration, audio in any chunk size");
    auto o = std::make_shared<CheckCommandOptions>();
    command->add_option("FILE", o->files, "AVI files")->required();
    command->add_option("--seed", o->check.seed, "the seed of the random frame order");
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runCheck(g, *o); }; });
}

}  // namespace halvorn::cli
