// --trace: one line on standard error per selector call, for host developers:
//   trace selGetFrame file=clip.avi frameTime=400 dest=160x120 -> resNoError (0) 1834 us thread main
// with the selector, the file it concerns, the arguments that matter for it, the result by name,
// the call's wall-clock time and the calling thread ("main" or the thread's id).
#pragma once

#include <cstdint>

#include "hostapp/cli/plugin/plugin.h"

namespace halvorn::cli {

// Calls entry with the arguments and prints the trace line after it returns. Safe from several
// threads at once (each line is written whole).
std::int32_t tracedCall(ImportEntry entry, void* params, std::uint32_t selector, std::intptr_t param1, std::intptr_t param2);

}  // namespace halvorn::cli
