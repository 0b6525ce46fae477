// Runs a piece of a test in a child process of its own, so that a crash or a hang in it is seen
// as one instead of ending the test program.
#pragma once

#include <execinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace halvorn_test {

// Where a child dies, for HALVORN_SWEEP_VERBOSE.
inline void printBacktrace(int)
{
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    std::_Exit(3);
}
inline void showBacktraces()
{
    signal(SIGSEGV, printBacktrace);
    signal(SIGABRT, printBacktrace);
}

template <class T>
inline bool writeAll(int fd, const T& value)
{
    return write(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// Runs body in a child process; what it writes to the pipe comes back in out. false: it died
// (*crashed) or took longer than timeout (*hung).
template <class T, class Body>
inline bool inChild(T& out, std::chrono::seconds timeout, bool& crashed, bool& hung, Body body)
{
    crashed = hung = false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (std::getenv("HALVORN_SWEEP_VERBOSE") != nullptr) showBacktraces();
        const T result = body();
        writeAll(fds[1], result);
        std::_Exit(0);
    }
    close(fds[1]);
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&out);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got < sizeof out) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            hung = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = read(fds[0], bytes + got, sizeof out - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    close(fds[0]);
    if (hung) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!hung && got < sizeof out) crashed = true;
    return got == sizeof out;
}

}  // namespace halvorn_test
