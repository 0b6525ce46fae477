// The ffmpeg command's decode of a file read as it comes, a block of bytes at a time, so that a
// file past a gigabyte needs no more memory than one of its pictures.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace halvorn_test {

class FfmpegPipe {
public:
    // ffmpeg -v error -nostdin -i path <args...> -
    FfmpegPipe(const std::string& path, const std::vector<std::string>& args)
    {
        std::vector<std::string> words = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
        words.insert(words.end(), args.begin(), args.end());
        words.push_back("-");
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const bool spawned = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned)
            fd_ = fds[0];
        else
            close(fds[0]);
    }
    ~FfmpegPipe() { finish(); }
    FfmpegPipe(const FfmpegPipe&) = delete;
    FfmpegPipe& operator=(const FfmpegPipe&) = delete;

    bool running() const { return fd_ >= 0; }

    // Fills out with exactly out.size() bytes; false at the end of the output (a partial block
    // included).
    bool read(std::vector<std::uint8_t>& out)
    {
        std::size_t done = 0;
        while (fd_ >= 0 && done < out.size()) {
            const ssize_t n = ::read(fd_, out.data() + done, out.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }

    // Everything that is left.
    std::vector<std::uint8_t> readAll()
    {
        std::vector<std::uint8_t> all;
        std::uint8_t buffer[65536];
        for (ssize_t n; fd_ >= 0 && (n = ::read(fd_, buffer, sizeof buffer)) > 0;) all.insert(all.end(), buffer, buffer + n);
        return all;
    }

    // Ends the command (early, when not all was read); true when it ran to a clean end.
    bool finish()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        if (pid_ <= 0) return status_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        status_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return status_;
    }

private:
    pid_t pid_ = 0;
    int fd_ = -1;
    bool status_ = false;
};

}  // namespace halvorn_test
