// compare FILE... [--frames all|N] [--seed S]: the verdicts of compare.h, a PASS or FAIL line per
// stream of each file. Exit status 1 when any stream of any file fails or a file is refused.
#include "hostapp/cli/checks/compare.h"
#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/output/verdict_lines.h"

namespace halvorn::cli {
namespace {

// The count is held twice: frames is the text as typed, and compare.frames is the number the
// callback derives from it after parsing.
struct CompareCommandOptions {
    std::vector<std::string> files;
    bool json = false;
    std::string frames = "all";
    CompareOptions compare;
};

// The first lambda judges one file and the second names the verdict's label, here the stream;
// printVerdicts does the rest and supplies the exit status.
int runCompare(const GlobalOptions& global, const CompareCommandOptions& o)
{
    return printVerdicts(
        global, o.files, VerdictOutput{o.json, "stream"},
        [&o](const Plugin& plugin, const std::string& path) { return compareFile(plugin, path, o.compare); },
        [](const CompareVerdict& verdict) { return verdict.stream; });
}

}  // namespace

void addCompareCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand(
        "compare", "hold the plug-in's frames and audio against FFmpeg's own decode of each file, in sequence, random order and backward");
    auto o = std::make_shared<CompareCommandOptions>();
    command->add_option("FILE", o->files, "AVI files")->required()->type_name("");
    command->add_flag("--json", o->json, "JSON Lines: one object per file with its verdicts; the summary line goes to stderr");
    command->add_option("--frames", o->frames, "all frames, or this many chosen at random by the seed")
        ->type_name("all|N")
        ->check([](const std::string& value) -> std::string {
            // CLI11 takes an empty string from a check as acceptance and other text as the error
            // to show.
            if (value == "all") return "";
            std::size_t used = 0;
            try {
                // stoll stops at the first character that is no digit, so used must reach the end:
                // "12x" gives 12 with used 2 against a size of 3 and is refused. Text without a
                // number, or one too large, throws and falls through to the message.
                if (std::stoll(value, &used) > 0 && used == value.size()) return "";
            } catch (const std::exception&) {
            }
            return "--frames takes all or a positive count";
        });
    command->add_option("--seed", o->compare.seed, "the seed of the random order (and of the chosen frames)")->type_name("S");
    command->callback([action, o] {
        // -1 stands for all frames. stoll sees only text the check above has already accepted, so
        // it does not throw here.
        o->compare.frames = o->frames == "all" ? -1 : std::stoll(o->frames);
        *action = [o](const GlobalOptions& g) { return runCompare(g, *o); };
    });
}

}  // namespace halvorn::cli
