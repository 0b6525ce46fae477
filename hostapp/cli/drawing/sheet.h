// Contact sheets: a header line with the file's information, a grid of thumbnails of evenly
// spaced frames (each scaled by the host's rasterCopy through the frame request's destination
// size and labelled with its index and time), and below them a waveform strip per audio channel
// (the minimum and maximum of the samples under each pixel column).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostapp/cli/plugin/open_file.h"

namespace halvorn::cli {

struct SheetOptions {
    int columns = 4;
    int rows = 3;
    int width = 960;  // of the whole sheet, in pixels
};

struct PixelRect {
    int x, y, width, height;  // from the sheet's top-left corner
};

// Where everything goes. Thumbnails keep the frame's aspect ratio.
struct SheetLayout {
    int width = 0, height = 0;
    int thumbWidth = 0, thumbHeight = 0;
    std::vector<std::int64_t> frames;  // the frame index of each thumbnail, in reading order
    std::vector<PixelRect> thumbs;     // one per entry of frames
    std::vector<PixelRect> waves;      // one per audio channel
};

// frames: how many frames can be asked for (0 without video); channels: 0 without audio.
SheetLayout layoutSheet(const SheetOptions& options, const VideoFacts& video, std::int64_t frames, int channels);

// "sample.avi: video 320x240 25/1 (25.000 fps) 75 frames 3.000 s, audio 2 ch 48000 Hz sampleS16 ..."
std::string summaryLine(const std::string& path, const FileInfoRecord& info);

// "00:01:02.480": a time for a person (hours:minutes:seconds.milliseconds).
std::string clockTime(double seconds);

// What writeSheet did. A refused frame or a refused audio import does not stop the sheet: the
// thumbnail or the strips say in their place what was refused.
struct SheetOutcome {
    std::string error;                 // why no sheet was written; "" when it was
    std::vector<std::string> refused;  // what the plug-in refused, as marked on the sheet
};

// Makes the sheet of an open file and writes it as a PNG.
SheetOutcome writeSheet(const Plugin& plugin, const OpenFile& file, const std::string& path, const FileInfoRecord& info,
                        const SheetOptions& options, const std::string& pngPath);

}  // namespace halvorn::cli
