// libFuzzer target: the plug-in as a host drives it (host_session.h). The input becomes a file;
// the plug-in opens it, reports its information, delivers frames at the start, middle and end and
// some audio in chunks, and closes it.
#include "fuzz/fuzz_input.h"
#include "fuzz/host_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // libFuzzer calls from the main thread, so every command goes through the worker.
    halvorn_test::PluginSession::startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& path = halvorn_fuzz::inputPath("whole");
    halvorn_fuzz::writeInput(path, data, size);
    halvorn_fuzz::driveSession(
        path, [](std::int64_t frames) { return std::vector<std::int64_t>{0, 1, frames / 2, frames - 1, 0}; },
        [](std::int64_t) {});
    return 0;
}
