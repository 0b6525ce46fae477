// The commands of halvorn-host that need a PNG, WAV or FFmpeg library, none of which the Windows
// build has: each is still listed, and answers that this build lacks it.
#include <fmt/format.h>

#include "hostapp/cli/commands/commands.h"

namespace halvorn::cli {
namespace {

void addUnavailable(CLI::App& app, CommandAction* action, const char* name, const char* needs)
{
    CLI::App* command = app.add_subcommand(name, fmt::format("(not in this build: it needs {})", needs));
    // Whatever follows the command's name is taken as given: the answer is the same.
    command->fallthrough(false);
    command->allow_extras();
    command->callback([action, name, needs] {
        *action = [name, needs](const GlobalOptions&) {
            fmt::print(stderr, "halvorn-host {}: this build lacks this command (it needs {})\n", name, needs);
            return exitRefused;
        };
    });
}

}  // namespace

void addAudioCommand(CLI::App& app, CommandAction* action) { addUnavailable(app, action, "audio", "a WAV library"); }
void addSheetCommand(CLI::App& app, CommandAction* action) { addUnavailable(app, action, "sheet", "a PNG library"); }
void addCheckCommand(CLI::App& app, CommandAction* action) { addUnavailable(app, action, "check", "the audio reader"); }
void addCompareCommand(CLI::App& app, CommandAction* action) { addUnavailable(app, action, "compare", "FFmpeg"); }
void addDemoCommand(CLI::App& app, CommandAction* action) { addUnavailable(app, action, "demo", "FFmpeg"); }

}  // namespace halvorn::cli
