// Result codes: the only report the plug-in gives. Signed 32-bit, passed up unchanged from the
// handler that produced them through dispatchCommand, marshalCommand and xImportEntry.
#pragma once

#include <cstdint>

namespace halvorn {

enum Result : std::int32_t {
    resNoError = 0,          // success; the fixed answer of selShutdown, selNoAction, selCloseFile
    resPastEnd = 1,          // an audio request starts beyond the end of the audio
    resBadFile = 2,          // the streams of a file could not be opened; the video time base is invalid
    resUnsupported = 3,      // the selector is not one the plug-in answers
    resMemoryError = 4,      // out of memory; a file reference without a live record; selGetFrame with null
    resNoTiming = 7,         // a stream's duration cannot be obtained; the video's frame time is 0
    resFileInUse = 23,       // the file is locked by another process (sharing violation)
    resBadAudioFormat = 34,  // more than two channels, or samples of neither 8 nor 16 bits
    resNoAudioData = 38,     // a fill of the audio window delivered no samples
    resFixed100 = 100,       // answer to selFixed100
    resFixed101 = 101,       // answer to selFixed101
    resReadFailed = 300,     // seeking, decoding a frame or reading audio failed
    resNoMoreFormats = 301,  // selGetFormat asked for a format index other than 0
    resStarted = 400,        // answer to selStartup, always
};

// The name of a result code ("resBadFile"), or nullptr for a value the plug-in never returns.
constexpr const char* resultName(std::int32_t code)
{
    switch (code) {
    case resNoError: return "resNoError";
    case resPastEnd: return "resPastEnd";
    case resBadFile: return "resBadFile";
    case resUnsupported: return "resUnsupported";
    case resMemoryError: return "resMemoryError";
    case resNoTiming: return "resNoTiming";
    case resFileInUse: return "resFileInUse";
    case resBadAudioFormat: return "resBadAudioFormat";
    case resNoAudioData: return "resNoAudioData";
    case resFixed100: return "resFixed100";
    case resFixed101: return "resFixed101";
    case resReadFailed: return "resReadFailed";
    case resNoMoreFormats: return "resNoMoreFormats";
    case resStarted: return "resStarted";
    default: return nullptr;
    }
}

}  // namespace halvorn
