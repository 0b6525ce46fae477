// Where a command writes: a path, or standard output for "-". What exists already is kept unless
// the person gives --force (as ffmpeg keeps it without -y); --no-clobber says the default aloud.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace halvorn::cli {

inline bool isStandardOutput(const std::string& path) { return path == "-"; }

// Adds --force and --no-clobber to a command that writes files.
void addClobberOptions(CLI::App* command, bool* force);

// Empty when none of paths exists (or force is set); else a sentence naming the first that does
// and how many more.
std::string existingOutputs(const std::vector<std::string>& paths, bool force);

// Standard output, switched to binary where the system tells text from binary.
std::FILE* binaryStandardOutput();

}  // namespace halvorn::cli
