// The commands of halvorn-host, one file each; each registers itself with CLI11. On Windows the
// ones that need a PNG, WAV or FFmpeg library are answered by unavailable_commands_win32.cpp.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

#include "hostapp/cli/cli.h"

namespace halvorn::cli {

// A command runs after parsing and gives the exit status.
using CommandAction = std::function<int(const GlobalOptions&)>;

// Each adds its subcommand to app and sets *action when that subcommand is chosen.
void addFormatsCommand(CLI::App& app, CommandAction* action);
void addInfoCommand(CLI::App& app, CommandAction* action);
void addFramesCommand(CLI::App& app, CommandAction* action);
void addAudioCommand(CLI::App& app, CommandAction* action);
void addSheetCommand(CLI::App& app, CommandAction* action);
void addCheckCommand(CLI::App& app, CommandAction* action);
void addCompareCommand(CLI::App& app, CommandAction* action);
void addDemoCommand(CLI::App& app, CommandAction* action);

}  // namespace halvorn::cli
