// The output of the commands that judge files (check, compare): each file's name, then a PASS or
// FAIL line per verdict, or with --json one JSON object per file and line; then a summary line
// ("34 files: 33 PASS, 1 FAIL"), on stderr beside JSON. Exit status 1 when any verdict of any file
// fails or the plug-in cannot be started.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {

struct VerdictOutput {
    bool json = false;
    const char* judged = "check";  // the JSON key naming what each verdict judged
};

// verdictsOf(plugin, path) gives a file's verdicts, each with passed and detail; nameOf(verdict)
// names what it judged.
template <class VerdictsOf, class NameOf>
int printVerdicts(const GlobalOptions& global, const std::vector<std::string>& files, const VerdictOutput& output,
                  VerdictsOf verdictsOf, NameOf nameOf)
{
    auto loaded = startPlugin(global);
    if (!loaded) return exitRefused;
    std::size_t failedFiles = 0;
    for (const std::string& path : files) {
        bool passed = true;
        nlohmann::ordered_json verdicts = nlohmann::ordered_json::array();
        if (!output.json) fmt::print("{}:\n", path);
        for (const auto& verdict : verdictsOf(*loaded->plugin, path)) {
            if (output.json)
                verdicts.push_back({{output.judged, nameOf(verdict)}, {"passed", verdict.passed}, {"detail", verdict.detail}});
            else
                fmt::print("  {} {}: {}\n", verdict.passed ? "PASS" : "FAIL", nameOf(verdict), verdict.detail);
            passed = passed && verdict.passed;
        }
        if (output.json)
            fmt::print("{}\n", nlohmann::ordered_json{{"file", path}, {"passed", passed}, {"verdicts", verdicts}}.dump());
        if (!passed) ++failedFiles;
        std::fflush(stdout);
    }
    fmt::print(output.json ? stderr : stdout, "{} file{}: {} PASS, {} FAIL\n", files.size(), files.size() == 1 ? "" : "s",
               files.size() - failedFiles, failedFiles);
    return failedFiles != 0 ? exitRefused : exitSuccess;
}

}  // namespace halvorn::cli
