// The selectors of xImportEntry(selector, params, param1, param2).
//
// | Selector        | param1                  | param2            | Result                              |
// |-----------------|-------------------------|-------------------|-------------------------------------|
// | selStartup      | StartupRecord*          | -                 | resStarted                          |
// | selShutdown     | -                       | -                 | resNoError                          |
// | selGetFrame     | file reference          | FrameRequest*     | resMemoryError for a null reference, else the command's |
// | selNoAction     | -                       | -                 | resNoError                          |
// | selCloseFile    | FileRefSlot*            | file reference    | resNoError                          |
// | selGetFormat    | format index (low 32)   | FormatDescRecord* | resNoError or resNoMoreFormats      |
// | selImportAudio  | file reference          | AudioRequest*     | the command's result                |
// | selFixed100     | -                       | -                 | resFixed100                         |
// | selFixed101     | -                       | -                 | resFixed101                         |
// | selGetInfo      | InfoRequest*            | FileInfoRecord*   | the command's result                |
// | selOpenFile     | FileRefSlot*            | OpenFileRecord*   | resNoError or the open's failure    |
// | any other       | -                       | -                 | resUnsupported, nothing touched     |
//
// The selector is compared as an unsigned 32-bit number, so negative values count as large ones.
// A file reference is the InstanceHandle that a successful selOpenFile left in the FileRefSlot.
#pragma once

#include <cstdint>

namespace halvorn {

enum Selector : std::uint32_t {
    selStartup = 0,
    selShutdown = 1,
    selGetFrame = 5,
    selNoAction = 8,
    selCloseFile = 9,
    selGetFormat = 14,
    selImportAudio = 25,
    selFixed100 = 28,
    selFixed101 = 36,
    selGetInfo = 37,
    selOpenFile = 39,
};

// The name of a selector ("selGetFrame"), or nullptr for one the plug-in does not answer.
constexpr const char* selectorName(std::uint32_t selector)
{
    switch (selector) {
    case selStartup: return "selStartup";
    case selShutdown: return "selShutdown";
    case selGetFrame: return "selGetFrame";
    case selNoAction: return "selNoAction";
    case selCloseFile: return "selCloseFile";
    case selGetFormat: return "selGetFormat";
    case selImportAudio: return "selImportAudio";
    case selFixed100: return "selFixed100";
    case selFixed101: return "selFixed101";
    case selGetInfo: return "selGetInfo";
    case selOpenFile: return "selOpenFile";
    default: return nullptr;
    }
}

}  // namespace halvorn
