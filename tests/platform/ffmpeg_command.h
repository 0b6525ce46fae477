// Runs the ffmpeg command (argument vector, no shell) and collects what it writes to stdout: the
// independent reference for pixels and samples.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace platform_testing {

// ffmpeg -v error -nostdin -i path <args...> -  ; false when it cannot run or fails.
inline bool runFfmpeg(const std::string& path, const std::vector<std::string>& args, std::vector<std::uint8_t>& out)
{
    std::vector<std::string> words = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back("-");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return false;
    }
    out.clear();
    std::uint8_t buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.insert(out.end(), buffer, buffer + n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform_testing
