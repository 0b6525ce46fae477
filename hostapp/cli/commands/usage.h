// How halvorn-host explains itself: defaults in every --help, exit statuses and examples after the
// list of commands, a `help [COMMAND]` command, and "unknown command 'x'" with the nearest name.
#pragma once

#include <CLI/CLI.hpp>

#include "hostapp/cli/commands/commands.h"

namespace halvorn::cli {

// Before any option or command is added: shows defaults, adds the footer.
void describeUsage(CLI::App& app);

// help [COMMAND]: the program's help, or a command's. Added after every other command.
void addHelpCommand(CLI::App& app, CommandAction* action);

// Before parsing: when the first word that is no option names no command (or there is none), says
// so on stderr with the nearest command and gives exitUsage; else -1.
int checkCommandWord(const CLI::App& app, int argc, char** argv);

}  // namespace halvorn::cli
