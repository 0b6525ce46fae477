// Helpers for the halvorn-host tests: where the built artifacts are, and running the binary.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvorn::cli::testing {

// HALVORN_BUILD_DIR as ctest sets it; run by hand, the build folder above this binary's bin/.
inline std::string buildDir()
{
    if (const char* dir = std::getenv("HALVORN_BUILD_DIR"); dir != nullptr && *dir != '\0') return dir;
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path().string();
}
inline std::string hostBinary() { return buildDir() + "/bin/halvorn-host"; }
inline std::string pluginLibrary() { return buildDir() + "/lib/halvorn-avi.so"; }

struct RunResult {
    int status = -1;     // the exit status
    std::string output;  // stdout followed by stderr (merged)
};

// Runs halvorn-host with the given arguments (already quoted for the shell), with an optional
// environment prefix such as "LC_ALL=de_DE.UTF-8".
inline RunResult runHost(const std::string& arguments, const std::string& environment = "")
{
    const std::string command = environment + (environment.empty() ? "" : " ") + "'" + hostBinary() + "' " + arguments + " 2>&1";
    RunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace halvorn::cli::testing
