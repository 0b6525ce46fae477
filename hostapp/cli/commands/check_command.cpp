// check FILE... [--seed S]: the checks of check.h on each file, a PASS or FAIL line per check.
// Exit status 1 when any check of any file fails.
#include "hostapp/cli/checks/check.h"
#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/output/verdict_lines.h"

namespace halvorn::cli {
namespace {

struct CheckCommandOptions {
    std::vector<std::string> files;
    bool json = false;
    CheckOptions check;
};

int runCheck(const GlobalOptions& global, const CheckCommandOptions& o)
{
    return printVerdicts(
        global, o.files, VerdictOutput{o.json, "check"},
        [&o](const Plugin& plugin, const std::string& path) { return checkFile(plugin, path, o.check); },
        [](const CheckVerdict& verdict) { return verdict.check; });
}

}  // namespace

void addCheckCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand(
        "check", "verify each file through the plug-in: frames in any order, the duration, audio in any chunk size");
    auto o = std::make_shared<CheckCommandOptions>();
    command->add_option("FILE", o->files, "AVI files")->required()->type_name("");
    command->add_flag("--json", o->json, "JSON Lines: one object per file with its verdicts; the summary line goes to stderr");
    command->add_option("--seed", o->check.seed, "the seed of the random frame order")->type_name("S");
    command->callback([action, o] { *action = [o](const GlobalOptions& g) { return runCheck(g, *o); }; });
}

}  // namespace halvorn::cli
