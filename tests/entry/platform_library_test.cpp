// The built platform library's export list: the Windows names the plug-in and the host link
// against, and the test seams; nothing of the stand-in's internals.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/entry/elf_reader.h"

namespace {

std::string platformPath()
{
    const char* buildDir = std::getenv("HALVORN_BUILD_DIR");
    return std::string(buildDir != nullptr ? buildDir : "build") + "/lib/libhalvorn-platform.so";
}

// The C++ name of a mangled symbol; a C name as it is.
std::string demangled(const std::string& name)
{
    if (name.rfind("_Z", 0) != 0) return name;
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 ? std::string(text.get()) : name;
}

TEST(PlatformLibrary, ExportsOnlyTheWindowsNamesAndTheTestSeams)
{
    const halvorn_test::ElfReader elf(platformPath());
    std::vector<std::string> others;
    bool coCreateInstance = false, liveObjectCount = false;
    for (const auto& symbol : elf.definedDynamicSymbols()) {
        const std::string name = demangled(symbol.name);
        coCreateInstance = coCreateInstance || name == "CoCreateInstance";
        liveObjectCount = liveObjectCount || name == "platform_test::liveObjectCount()";
        const bool windowsName = symbol.name.rfind("_Z", 0) != 0;
        if (!windowsName && name.rfind("platform_test::", 0) != 0) others.push_back(name);
    }
    EXPECT_TRUE(coCreateInstance);
    EXPECT_TRUE(liveObjectCount);
    EXPECT_EQ(others, std::vector<std::string>{});
}

}  // namespace
