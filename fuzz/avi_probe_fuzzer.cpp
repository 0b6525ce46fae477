// libFuzzer target: the host's AVI header probe on arbitrary bytes, and halvorn-host's own header
// reader on the same file. Besides the sanitizers' findings it traps when a "no" answer wrote the
// header, the answer is neither 0 nor 1, or the reader names a stream index out of its list.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "hostapp/cli/diagnosis/path_diagnosis.h"
#include "hostapp/runtime/runtime.h"
#include "importer/host/services.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string& path = halvorn_fuzz::inputPath("probe");
    static const std::u16string path16 = halvorn::host::toUtf16(path);
    halvorn_fuzz::writeInput(path, data, size);

    AVIStreamHeader header;
    std::memset(&header, 0xA5, sizeof header);
    AVIStreamHeader untouched;
    std::memcpy(&untouched, &header, sizeof header);
    const std::int32_t answer = IsAVIType2File(path16.c_str(), &header);
    if (answer != 0 && answer != 1) __builtin_trap();
    if (answer == 0 && std::memcmp(&header, &untouched, sizeof header) != 0) __builtin_trap();

    if (const auto avi = halvorn::cli::readAviHeader(path)) {
        const auto imported = halvorn::cli::importedStreams(*avi);
        const auto count = static_cast<int>(avi->streams.size());
        if (imported.video >= count || imported.audio >= count) __builtin_trap();
    }
    if (halvorn::cli::refusalReason(path).empty()) __builtin_trap();
    return 0;
}
