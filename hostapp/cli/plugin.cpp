// dlopen/dlsym of the importer, after its resources said it is one.
#include "hostapp/cli/plugin.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <filesystem>

#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {

// Goes from the running program's directory to the lib directory beside it:
// /opt/app/bin/halvorn-host gives /opt/app/lib/halvorn-avi.so. If the link cannot be read, the
// result is the bare file name.
std::string defaultPluginPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "halvorn-avi.so";
    return (self.parent_path().parent_path() / "lib" / "halvorn-avi.so").string();
}

Plugin::Plugin(std::string path, void* library, ImportEntry entry, std::vector<Resource> resources)
    : path_(std::move(path)), library_(library), entry_(entry), resources_(std::move(resources))
{
}

Plugin::~Plugin() { dlclose(library_); }

// Each refusal returns null with *error set. The resources are read from the file first because
// dlopen already runs the library's initialisers, so a library that declares no importer is turned
// away before any of its code runs.
std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error)
{
    ResourceReading reading = readResources(path);
    if (reading.status != ResourceStatus::ok) {
        *error = fmt::format("{} {}", path, describe(reading.status));
        return nullptr;
    }
    if (!declaresImporter(reading.resources)) {
        *error = fmt::format("{}: its resources declare no importer (no TYPE resource with the code IMPT)", path);
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here instead of at a later call, and RTLD_LOCAL
    // keeps the plug-in's symbols out of the lookup for libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *error = fmt::format("cannot load {}: {}", path, dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<ImportEntry>(dlsym(library, "xImportEntry"));
    if (entry == nullptr) {
        *error = fmt::format("{} exports no xImportEntry", path);
        // No Plugin owns the handle yet, so this path has to release it itself.
        dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<Plugin>(new Plugin(path, library, entry, std::move(reading.resources)));
}

std::int32_t Plugin::call(std::uint32_t selector, std::intptr_t param1, std::intptr_t param2) const
{
    return entry_(static_cast<std::int32_t>(selector), host::hostParams(), param1, param2);
}

PluginSession::PluginSession(const Plugin& plugin) : plugin_(plugin)
{
    StartupRecord record{};
    startupResult_ = plugin_.call(selStartup, reinterpret_cast<std::intptr_t>(&record));
}

// This is sent whatever selStartup answered. The call goes through plugin_, so the library must
// still be loaded when a session ends.
PluginSession::~PluginSession() { plugin_.call(selShutdown); }

// A null result means the reason is already on stderr, so a caller only has to choose its exit
// status.
std::unique_ptr<LoadedPlugin> startPlugin(const GlobalOptions& options)
{
    // The locale is set before loading so that it is in place when selStartup runs.
    if (!options.locale.empty()) host::setLocale(options.locale);
    const std::string path = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    auto loaded = std::make_unique<LoadedPlugin>();
    std::string error;
    loaded->plugin = Plugin::load(path, &error);
    if (!loaded->plugin) {
        fmt::print(stderr, "halvorn-host: {}\n", error);
        return nullptr;
    }
    loaded->session = std::make_unique<PluginSession>(*loaded->plugin);
    if (!loaded->session->started()) {
        fmt::print(stderr, "halvorn-host: selStartup answered {}\n", resultText(loaded->session->startupResult()));
        return nullptr;
    }
    return loaded;
}

}  // namespace halvorn::cli
