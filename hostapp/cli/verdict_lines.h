// The output of the commands that judge files (check, compare): each file's name, then a PASS or
// FAIL line per verdict. Exit status 1 when any verdict of any file fails or the plug-in cannot
// be started.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/plugin.h"

namespace halvorn::cli {

// verdictsOf(plugin, path) gives a file's verdicts, each with passed and detail; nameOf(verdict)
// names what it judged.
template <class VerdictsOf, class NameOf>
int printVerdicts(const GlobalOptions& global, const std::vector<std::string>& files, VerdictsOf verdictsOf,
                  NameOf nameOf)
{
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    bool failed = false;
    for (const std::string& path : files) {
        fmt::print("{}:\n", path);
        for (const auto& verdict : verdictsOf(*loaded->plugin, path)) {
            fmt::print("  {} {}: {}\n", verdict.passed ? "PASS" : "FAIL", nameOf(verdict), verdict.detail);
            failed = failed || !verdict.passed;
        }
        std::fflush(stdout);
    }
    return failed ? exitRefused : exitSuccess;
}

}  // namespace halvorn::cli
