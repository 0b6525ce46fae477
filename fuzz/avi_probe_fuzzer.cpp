// libFuzzer target: the host's AVI header probe on arbitrary bytes. Besides the sanitizers'
// findings it traps when a "no" answer wrote the header or the answer is neither 0 nor 1.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_input.h"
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
    return 0;
}
