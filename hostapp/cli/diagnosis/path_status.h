// What kind of file is at a path (UTF-8 on every system), found without opening it: opening a
// FIFO or a device for reading may wait for a writer.
#pragma once

#include <string>

namespace halvorn::cli {

struct PathStatus {
    int error = 0;               // the system's error number when the path cannot be looked at
    bool regular = false;
    bool directory = false;
    const char* special = "";    // for another kind of file: "a FIFO (named pipe)", "a character device", ...
};
PathStatus pathStatus(const std::string& path);

}  // namespace halvorn::cli
