// The built plug-in file: its export list, its registration resources, and its unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hostapp/runtime/runtime.h"
#include "importer/host/host.h"
#include "tests/entry/elf_reader.h"

namespace {

using namespace halvorn;

// Finds the plug-in that the tests below examine in two ways: as an ELF file read from disk, for
// its symbols and sections, and as a library loaded into the process. The path starts with
// HALVORN_BUILD_DIR when that is set, and otherwise with "build", relative to the working
// directory.
std::string pluginPath()
{
    const char* buildDir = std::getenv("HALVORN_BUILD_DIR");
    return std::string(buildDir != nullptr ? buildDir : "build") + "/lib/halvorn-avi.so";
}

TEST(PluginLibrary, ExportsOnlyTheEntryPoint)
{
    const halvorn_test::ElfReader elf(pluginPath());
    std::vector<std::string> functions;
    for (const auto& symbol : elf.definedDynamicSymbols()) {
        // Indirect functions count as well, since they are callable exports; data symbols are
        // passed over.
        if (symbol.type == STT_FUNC || symbol.type == STT_GNU_IFUNC) functions.push_back(symbol.name);
    }
    EXPECT_EQ(functions, std::vector<std::string>{"xImportEntry"});
}

TEST(PluginLibrary, CarriesTheRegistrationResources)
{
    const halvorn_test::ElfReader elf(pluginPath());
    const std::optional<std::string> section = elf.section(".halvorn.rsrc");
    // Must be an ASSERT, because the comparison below dereferences the optional.
    ASSERT_TRUE(section.has_value()) << "no .halvorn.rsrc section in " << pluginPath();
    const unsigned char expected[] = {
        'H', 'R', 'S', 'C', 1, 0, 0, 0, 2, 0, 0, 0,
        'I', 'M', 'P', 'T', 0xE8, 0x03, 0x09, 0x04, 6, 0, 0, 0, 0x00, 0x00, 0x47, 0x45, 0x50, 0x4D,
        'T', 'Y', 'P', 'E', 0xE8, 0x03, 0x09, 0x04, 6, 0, 0, 0, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49,
    };
    // The explicit length is needed because the data contains zero bytes. It also makes a longer
    // or shorter section fail.
    EXPECT_EQ(*section, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

// Closes the library when the test ends, also when an assertion fails first.
struct LoadedPlugin {
    // RTLD_NOW makes an unresolved function fail here rather than at its first call.
    void* library = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ~LoadedPlugin()
    {
        if (library != nullptr) dlclose(library);
    }
};

TEST(PluginLibrary, UnloadDropsTheExecutorThatStartupLeft)
{
    const long executorsBefore = host::liveExecutorCount();
    {
        // The inner block ends this object's life, and so calls dlclose, before the last count is
        // taken.
        LoadedPlugin plugin;
        ASSERT_NE(plugin.library, nullptr) << dlerror();
        using Entry = std::int32_t (*)(std::int32_t, void*, std::intptr_t, std::intptr_t);
        auto entry = reinterpret_cast<Entry>(dlsym(plugin.library, "xImportEntry"));
        ASSERT_NE(entry, nullptr);
        StartupRecord record{};
        // No selShutdown follows, so the executor still exists when the library is closed.
        ASSERT_EQ(entry(selStartup, host::hostParams(), reinterpret_cast<std::intptr_t>(&record), 0), resStarted);
        EXPECT_EQ(host::liveExecutorCount(), executorsBefore + 1);
    }
    EXPECT_EQ(host::liveExecutorCount(), executorsBefore) << "the library was unloaded without dropping its executor";
}

}  // namespace
