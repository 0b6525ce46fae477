// halvorn-host: the command-line host. Each command lives in its own file and registers itself
// with CLI11; this header is what they share.
//
// Exit status: 0 success, 1 the plug-in refused (or could not be found, recognised or loaded), a
// check failed or output could not be written, 2 a usage error (also an empty frame selection and
// output that exists without --force; usage.cpp says so in --help). Every selector is called from the process's main thread, except that
// `info --jobs N` issues the file selectors from N host threads of its own.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace halvorn::cli {

enum ExitStatus : int {
    exitSuccess = 0,
    exitRefused = 1,
    exitUsage = 2,
};

// The options before the command.
struct GlobalOptions {
    std::string pluginPath;  // empty: defaultPluginPath()
    std::string locale;      // empty: the environment's
    bool trace = false;      // a line per selector call on stderr (trace.h)
};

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

// "resBadFile (2)"; a code the plug-in never gives is "unknown result (N)".
std::string resultText(std::int32_t code);

// "sampleS16" for 3; "sample type N" for an unknown value.
std::string sampleTypeName(std::int32_t type);

}  // namespace halvorn::cli
