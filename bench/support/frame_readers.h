// The frame readers the access benchmarks compare, each opened on one file and asked for frame n
// as BGRA in a buffer of the caller's side:
// - HalvornReader: the plug-in through xImportEntry (selOpenFile, selGetInfo, selGetFrame into one
//   host raster of the frame's size, selCloseFile); from the process's main thread the commands run
//   on the plug-in's worker, as a host's would. Start the plug-in first (PluginSession::startup).
// - Ffms2Reader: FFMS2 with its index made at open (the index is part of what an open costs), the
//   given decoder threads (0: one per logical core), and the decoded picture copied out in its own
//   format, as the host copies the plug-in's raster. Not converted to BGRA: FFMS2's converter is
//   its accurate one (full chroma interpolation, several times the cost of the decode), which
//   would hide what the seeking costs; the plug-in converts, so the ratios are on its side of safe.
// open() answers false when the file cannot be read; frame() false when the frame is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "importer/host/records.h"
#include "tests/support/plugin_session.h"

struct FFMS_VideoSource;

namespace bench {

class HalvornReader {
public:
    bool open(const std::string& path);
    bool frame(int n);
    void close();
    ~HalvornReader() { close(); }

private:
    std::unique_ptr<halvorn_test::PluginSession> session_;
    halvorn::RasterHandle raster_ = nullptr;
    halvorn::FrameRequest request_{};
    std::int32_t scale_ = 0;
};

class Ffms2Reader {
public:
    explicit Ffms2Reader(int threads) : threads_(threads) {}
    bool open(const std::string& path);
    bool frame(int n);
    void close();
    ~Ffms2Reader() { close(); }

private:
    int threads_;
    FFMS_VideoSource* source_ = nullptr;
    std::vector<std::uint8_t> copy_;
};

// The resident set of this process, in bytes (from /proc/self/statm).
std::int64_t residentBytes();

}  // namespace bench
