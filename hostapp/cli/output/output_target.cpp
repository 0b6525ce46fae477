/*
 * Finds which output files exist already, so that a command can stop before it overwrites them,
 * and hands out standard output in binary mode. The check has to come before a path is opened for
 * writing, which could create the file.
 */
#include "hostapp/cli/output/output_target.h"

#include <fmt/format.h>

#include <filesystem>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace halvorn::cli {

void addClobberOptions(CLI::App* command, bool* force)
{
    CLI::Option* overwrite = command->add_flag("--force", *force, "overwrite files that exist");
    // No variable is bound because only the conflict matters: CLI11 rejects a command line that
    // gives both flags.
    command->add_flag("--no-clobber")->description("keep files that exist and stop (the default)")->excludes(overwrite);
}

std::string existingOutputs(const std::vector<std::string>& paths, bool force)
{
    if (force) return "";
    std::size_t existing = 0;
    const std::string* first = nullptr;
    for (const std::string& path : paths) {
        std::error_code error;
        if (isStandardOutput(path) || !std::filesystem::exists(path, error)) continue;
        if (first == nullptr) first = &path;
        ++existing;
    }
    if (first == nullptr) return "";
    // If three paths are given and the last two exist, this names the second and adds "(and 1
    // more)".
    return fmt::format("{} exists{}; give --force to overwrite", *first,
                       existing > 1 ? fmt::format(" (and {} more)", existing - 1) : "");
}

std::FILE* binaryStandardOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return stdout;
}

}  // namespace halvorn::cli
