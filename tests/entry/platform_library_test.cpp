// The built platform library's export list: the Windows names the plug-in and the host link
// against, and the test seams; nothing of the stand-in's internals. And the test programs hold one
// copy of the platform each: the shared library or the static one, never both.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/entry/elf_reader.h"

namespace {

std::string buildDir()
{
    const char* dir = std::getenv("HALVORN_BUILD_DIR");
    return dir != nullptr ? dir : "build";
}

std::string platformPath() { return buildDir() + "/lib/libhalvorn-platform.so"; }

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

// Its registry, its buffers and its workers outlive a plug-in that is closed.
TEST(PlatformLibrary, StaysLoadedOnceLoaded)
{
    const halvorn_test::ElfReader elf(platformPath());
    EXPECT_NE(elf.flags1() & DF_1_NODELETE, 0u);
}

// A program that needs the shared library and also defines the platform's internals would run on
// two file registries and two fault lists.
TEST(PlatformLibrary, EachTestProgramHoldsOneCopy)
{
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(buildDir() + "/bin")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("_tests")) continue;
        ++programs;
        const halvorn_test::ElfReader elf(entry.path().string());
        const std::vector<std::string> needed = elf.neededLibraries();
        const bool shared = std::find(needed.begin(), needed.end(), "libhalvorn-platform.so") != needed.end();
        const std::vector<halvorn_test::ElfReader::Symbol> symbols = elf.definedLinkSymbols();
        const bool statically = std::any_of(symbols.begin(), symbols.end(), [](const auto& symbol) {
            return symbol.name.find("13platform_impl") != std::string::npos;
        });
        EXPECT_FALSE(shared && statically) << name << " needs libhalvorn-platform.so and holds the platform's code too";
    }
    EXPECT_GT(programs, 0) << "no test program in " << buildDir() << "/bin";
}

}  // namespace
