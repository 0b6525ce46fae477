// Helpers for the halvorn-host tests: where the built artifacts are, and running the binary.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
inline RunResult runHost(const std::string& arguments, const std::string& environment = "",
                         const std::string& redirection = "2>&1")
{
    const std::string command =
        environment + (environment.empty() ? "" : " ") + "'" + hostBinary() + "' " + arguments + " " + redirection;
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

// A file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 4096> buffer;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) bytes.append(buffer.data(), n);
        std::fclose(f);
    }
    return bytes;
}

// What a shell command prints on stdout.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

// Runs halvorn-host with stdout and stderr kept apart: output holds stdout only.
struct SplitRun {
    int status = -1;
    std::string out;
    std::string err;
};
inline SplitRun runHostSplit(const std::string& arguments, const std::string& environment = "")
{
    const std::filesystem::path errors =
        std::filesystem::path(::testing::TempDir()) / ("halvorn_stderr_" + std::to_string(getpid()) + ".txt");
    const RunResult run = runHost(arguments, environment, "2>'" + errors.string() + "'");
    SplitRun split{run.status, run.output, readFile(errors)};
    std::filesystem::remove(errors);
    return split;
}

}  // namespace halvorn::cli::testing
