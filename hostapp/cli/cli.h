// halvorn-host: the command-line host. What every part of it shares: exit statuses, the options
// before the command, and result codes by name. Its folders: commands/ (one file per command),
// plugin/ (finding, loading and calling the plug-in), output/ (what commands write and print),
// drawing/ (pictures the host makes itself), checks/ (judging the plug-in, FFmpeg's reference
// decode), diagnosis/ (the host's own look at a file, without the plug-in).
//
// Exit status: 0 success, 1 the plug-in refused (or could not be found, recognised or loaded), a
// check failed or output could not be written, 2 a usage error (also an empty frame selection and
// output that exists without --force; usage.cpp says so in --help). Every selector is called from the process's main thread, except that
// `info --jobs N` issues the file selectors from N host threads of its own.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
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

// "resBadFile (2)"; a code the plug-in never gives is "unknown result (N)".
std::string resultText(std::int32_t code);

// "sampleS16" for 3; "sample type N" for an unknown value.
std::string sampleTypeName(std::int32_t type);

}  // namespace halvorn::cli
