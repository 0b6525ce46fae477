// The fuzzers' input as a file: the importer and the probe read files by path.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace halvorn_fuzz {

// A file of this process's own (parallel fuzzing jobs do not share it), rewritten per input.
// Removed again when the process ends normally.
inline const std::string& inputPath(const char* name)
{
    struct RemovedAtExit {
        std::string path;
        ~RemovedAtExit() { std::remove(path.c_str()); }
    };
    static const RemovedAtExit file{[name] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/halvorn-fuzz-" + name + "-" +
               std::to_string(getpid()) + ".avi";
    }()};
    return file.path;
}

// count files of this process's own, for a target that uses several in turn; removed again when
// the process ends normally.
inline const std::vector<std::string>& inputPaths(const char* name, int count)
{
    struct RemovedAtExit {
        std::vector<std::string> paths;
        ~RemovedAtExit()
        {
            for (const std::string& path : paths) std::remove(path.c_str());
        }
    };
    static const RemovedAtExit files{[name, count] {
        const char* dir = std::getenv("TMPDIR");
        std::vector<std::string> paths;
        for (int k = 0; k < count; ++k)
            paths.push_back(std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/halvorn-fuzz-" + name + "-" +
                            std::to_string(getpid()) + "-" + std::to_string(k) + ".avi");
        return paths;
    }()};
    return files.paths;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
}

}  // namespace halvorn_fuzz
