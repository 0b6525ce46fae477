// dlopen/dlsym of the importer (LoadLibraryW/GetProcAddress on Windows), after its resources said
// it is one.
#include "hostapp/cli/plugin/plugin.h"

#ifdef _WIN32
#include "platform/windows.h"
#else
#include <dlfcn.h>
#endif
#include <fmt/format.h>

#include <filesystem>

#include "hostapp/cli/plugin/trace.h"
#include "hostapp/runtime/runtime.h"

namespace halvorn::cli {

#ifdef _WIN32
namespace {

// The system's message for a Win32 error code, without its line break.
std::string systemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length != 0 ? std::string(text, length) : fmt::format("error {}", code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

}  // namespace

// halvorn-avi.dll beside this executable: a Windows program and its DLLs share one folder.
std::string defaultPluginPath()
{
    std::u16string self(32768, u'\0');
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0 || length >= self.size()) return "halvorn-avi.dll";
    self.resize(length);
    const std::u8string path = (std::filesystem::path(self).parent_path() / "halvorn-avi.dll").u8string();
    return std::string(path.begin(), path.end());
}
#else
// In the build tree the plug-in is build/lib/halvorn-avi.so beside build/bin; in an installed tree
// it is in the plug-in folder of the install rules (HALVORN_INSTALLED_PLUGIN_DIR, relative to bin).
// When neither exists the installed tree's path names what is missing.
std::string defaultPluginPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        // No /proc (a build root, a chroot): the plug-in lies beside the host runtime library in
        // the build tree (lib) as in an installed one (lib/halvorn), and the loader knows where.
        Dl_info runtime{};
        if (dladdr(reinterpret_cast<void*>(&halvorn::host::hostParams), &runtime) == 0 || runtime.dli_fname == nullptr)
            return "halvorn-avi.so";
        return (std::filesystem::path(runtime.dli_fname).parent_path() / "halvorn-avi.so").string();
    }
    const std::filesystem::path buildTree = self.parent_path().parent_path() / "lib" / "halvorn-avi.so";
    if (std::filesystem::is_regular_file(buildTree, error)) return buildTree.string();
    return ((self.parent_path() / HALVORN_INSTALLED_PLUGIN_DIR).lexically_normal() / "halvorn-avi.so").string();
}
#endif

Plugin::Plugin(std::string path, void* library, ImportEntry entry, std::vector<Resource> resources)
    : path_(std::move(path)), library_(library), entry_(entry), resources_(std::move(resources))
{
}

#ifdef _WIN32
Plugin::~Plugin() { FreeLibrary(static_cast<HMODULE>(library_)); }
#else
Plugin::~Plugin() { dlclose(library_); }
#endif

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
#ifdef _WIN32
    const std::u16string widePath = host::toUtf16(path);
    HMODULE module = LoadLibraryW(widePath.c_str());
    if (module == nullptr) {
        *error = fmt::format("cannot load {}: {}", path, systemMessage(GetLastError()));
        return nullptr;
    }
    void* library = module;
    // GetProcAddress's generic function type; ImportEntry is the real one.
    auto entry = reinterpret_cast<ImportEntry>(reinterpret_cast<void (*)()>(GetProcAddress(module, "xImportEntry")));
    if (entry == nullptr) {
        *error = fmt::format("{} exports no xImportEntry", path);
        FreeLibrary(module);
        return nullptr;
    }
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        *error = fmt::format("cannot load {}: {}", path, dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<ImportEntry>(dlsym(library, "xImportEntry"));
    if (entry == nullptr) {
        *error = fmt::format("{} exports no xImportEntry", path);
        dlclose(library);
        return nullptr;
    }
#endif
    return std::unique_ptr<Plugin>(new Plugin(path, library, entry, std::move(reading.resources)));
}

std::int32_t Plugin::call(std::uint32_t selector, std::intptr_t param1, std::intptr_t param2) const
{
    if (trace_) return tracedCall(entry_, host::hostParams(), selector, param1, param2);
    return entry_(static_cast<std::int32_t>(selector), host::hostParams(), param1, param2);
}

PluginSession::PluginSession(const Plugin& plugin) : plugin_(plugin)
{
    StartupRecord record{};
    startupResult_ = plugin_.call(selStartup, reinterpret_cast<std::intptr_t>(&record));
}

PluginSession::~PluginSession() { plugin_.call(selShutdown); }

std::unique_ptr<LoadedPlugin> startPlugin(const GlobalOptions& options)
{
    if (!options.locale.empty()) host::setLocale(options.locale);
    const std::string path = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    auto loaded = std::make_unique<LoadedPlugin>();
    std::string error;
    loaded->plugin = Plugin::load(path, &error);
    if (!loaded->plugin) {
        fmt::print(stderr, "halvorn-host: {}\n", error);
        return nullptr;
    }
    if (options.trace) loaded->plugin->enableTrace();
    loaded->session = std::make_unique<PluginSession>(*loaded->plugin);
    if (!loaded->session->started()) {
        fmt::print(stderr, "halvorn-host: selStartup answered {}\n", resultText(loaded->session->startupResult()));
        return nullptr;
    }
    return loaded;
}

}  // namespace halvorn::cli
