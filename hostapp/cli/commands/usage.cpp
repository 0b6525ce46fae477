/*
 * Shapes the help output and answers a missing or mistyped command word. The app's own list of
 * subcommands is the one source of names, so the word check, the suggestion and the help command
 * follow whatever has been registered. The word check scans the raw arguments ahead of the parser,
 * and both it and the help command end in the same suggestion routine when a name is not found.
 */
#include "hostapp/cli/commands/usage.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace halvorn::cli {
namespace {

constexpr const char* kFooter = R"(
Exit status: 0 success; 1 the plug-in refused a file (or could not be loaded), a check or a
comparison failed, or output could not be written; 2 a usage error, an empty frame selection, or
output that exists (give --force).
With --json every command prints JSON Lines: one JSON object per line.
Run 'halvorn-host help COMMAND' for a command's options.

Examples:
  halvorn-host info holiday.avi
  halvorn-host frames holiday.avi --at 0:01:30 --out - > frame.png)";

// The filter that accepts everything matters: without a filter CLI11 returns only the subcommands
// chosen on the command line.
std::vector<std::string> commandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(command->get_name());
    return names;
}

// Levenshtein distance kept in a single row: after round i, row[j] is the cost of turning the
// first i characters of a into the first j of b. "inof" against "info" gives 2, because a swap
// counts as two substitutions.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] is overwritten, since the next column needs the previous round's
            // value as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

int unknownCommand(const CLI::App& app, const std::string& word)
{
    const std::vector<std::string> names = commandNames(app);
    const auto nearest = std::min_element(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return editDistance(word, a) < editDistance(word, b);
    });
    // Words of up to 8 letters may be 2 edits away, and 9 letters allow 3. The prefix test also
    // admits a nearest name that merely continues the word. The end() test comes first so that an
    // empty list is never dereferenced.
    const bool close = nearest != names.end() &&
                       (editDistance(word, *nearest) <= std::max<std::size_t>(2, word.size() / 3) || nearest->starts_with(word));
    fmt::print(stderr, "halvorn-host: unknown command '{}'{}\nthe commands: {} (halvorn-host help)\n", word,
               close ? fmt::format("; did you mean '{}'?", *nearest) : "", fmt::join(names, ", "));
    return exitUsage;
}

}  // namespace

void describeUsage(CLI::App& app)
{
    // Subcommands copy these defaults when they are created, so a command added earlier would not
    // get them.
    app.option_defaults()->always_capture_default();
    app.footer(kFooter);
    app.get_formatter()->column_width(34);
    app.get_formatter()->label("SUBCOMMAND", "COMMAND");
    app.get_formatter()->label("TEXT", "TEXT");
}

void addHelpCommand(CLI::App& app, CommandAction* action)
{
    CLI::App* command = app.add_subcommand("help", "show this help, or a command's options and defaults");
    // The heading CLI11 gives them is "Subcommands"; a person types commands.
    for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) sub->group("Commands");
    auto topic = std::make_shared<std::string>();
    command->add_option("COMMAND", *topic, "the command to explain");
    command->callback([&app, action, topic] {
        *action = [&app, topic](const GlobalOptions&) {
            if (topic->empty()) {
                // Through the formatter: app.help() would explain the chosen command, help itself.
                fmt::print("{}", app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal));
                // The lambda's return type is deduced, so each return must give int, as
                // unknownCommand does.
                return int{exitSuccess};
            }
            for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
                if (sub->get_name() == *topic) {
                    fmt::print("{}", sub->get_formatter()->make_help(sub, app.get_name() + " " + sub->get_name(), CLI::AppFormatMode::Normal));
                    return int{exitSuccess};
                }
            return unknownCommand(app, *topic);
        };
    });
}

// -1 means carry on to the parser; any other result is the exit status. Only the first word that
// is neither an option nor the value of --plugin or --locale is judged.
int checkCommandWord(const CLI::App& app, int argc, char** argv)
{
    const std::vector<std::string> names = commandNames(app);
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--plugin" || word == "--locale") {
            // Without this skip, the path in "--plugin x.so info" would be taken for the command.
            ++i;  // the option's value
            continue;
        }
        if (word.starts_with("-")) {
            if (word == "-h" || word == "--help" || word == "-V" || word == "--version") return -1;
            continue;  // another option; CLI11 judges it
        }
        if (std::find(names.begin(), names.end(), word) != names.end()) return -1;
        return unknownCommand(app, std::string(word));
    }
    fmt::print(stderr, "halvorn-host: give a command: {} (halvorn-host help)\n", fmt::join(names, ", "));
    return exitUsage;
}

}  // namespace halvorn::cli
