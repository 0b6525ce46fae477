// info FILE... [--json] [--jobs N]: open each file, show its information record, close it.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include "hostapp/cli/commands/commands.h"
#include "hostapp/cli/output/info_report.h"

namespace halvorn::cli {
namespace {

// Parsing fills one shared instance, and the initial values apply when an option is not given. The
// parser holds jobs to 1 to 256.
struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    int jobs = 1;
};

// Each host thread takes the next file until none is left; outcomes keep the files' order.
std::vector<InfoOutcome> inspectAll(const Plugin& plugin, const InfoOptions& options)
{
    // Full size from the start: each worker writes only the slots whose index it took, and the
    // vector never grows while they run, so the slots need no lock.
    std::vector<InfoOutcome> outcomes(options.files.size());
    if (options.jobs <= 1 || options.files.size() <= 1) {
        for (std::size_t i = 0; i < options.files.size(); ++i) outcomes[i] = inspectFile(plugin, options.files[i]);
        return outcomes;
    }
    // The post-increment gives each index to exactly one thread. With 3 files and 2 threads, the
    // indexes 0, 1 and 2 are each taken once, and each thread stops on drawing 3 or 4.
    std::atomic<std::size_t> next{0};
    // --jobs 8 with 3 files starts 3 threads, since more would find nothing to take.
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(options.jobs), options.files.size());
    std::vector<std::jthread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < options.files.size(); i = next++) outcomes[i] = inspectFile(plugin, options.files[i]);
        });
    // Every slot must be written before outcomes is handed back; left to their destructors, the
    // threads could still be writing while the return value is formed.
    workers.clear();  // joins
    return outcomes;
}

int runInfo(const GlobalOptions& global, const InfoOptions& options)
{
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    const std::vector<InfoOutcome> outcomes = inspectAll(*loaded->plugin, options);
    bool refused = false;
    for (const InfoOutcome& o : outcomes) {
        // One refusal decides the exit status, but the remaining files are still shown.
        refused = refused || o.result != resNoError;
        if (options.json)
            fmt::print("{}\n", infoJson(o).dump());
        else
            fmt::print(o.refusal.empty() ? stdout : stderr, "{}", infoText(o));
        std::fflush(stdout);  // the refusals on stderr stay in the files' order
    }
    return refused ? exitRefused : exitSuccess;
}

}  // namespace

void addInfoCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("info", "open each file and show what the importer reports about it");
    // Shared, because the parser writes into these fields and the stored action reads them after
    // this function has returned.
    auto options = std::make_shared<InfoOptions>();
    command->add_option("FILE", options->files, "AVI files")->required()->type_name("");
    command->add_flag("--json", options->json, "JSON Lines: one JSON object per file, each on its own line, with ffprobe's field names where they apply");
    command->add_option("--jobs", options->jobs, "handle up to N files at once (1 to 256), each on its own host thread")
        ->check(CLI::Range(1, 256).description(""))
        ->type_name("N");
    command->callback([action, options] { *action = [options](const GlobalOptions& o) { return runInfo(o, *options); }; });
}

}  // namespace halvorn::cli
