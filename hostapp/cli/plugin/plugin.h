// Finding, recognising and loading the plug-in, and its start-up/shut-down bracket.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostapp/cli/cli.h"
#include "hostapp/cli/plugin/elf_resources.h"
#include "importer/host/host.h"

namespace halvorn::cli {

// The plug-in beside this executable (through /proc/self/exe): halvorn-avi.so in its ../lib folder
// (the build tree) or else in the installed plug-in folder (../lib/halvorn for an install in bin);
// without /proc, the one beside the host runtime library; halvorn-avi.dll in its own folder on
// Windows.
std::string defaultPluginPath();

using ImportEntry = std::int32_t (*)(std::int32_t selector, void* params, std::intptr_t param1, std::intptr_t param2);

// A loaded importer. The library stays loaded for the object's life; the destructor unloads it.
class Plugin {
public:
    // Reads the resources from the file first and loads only a library that declares an importer.
    // On failure returns null and puts a sentence for a person into *error.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string* error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // xImportEntry with the host's HostParams; traced (trace.h) after enableTrace().
    std::int32_t call(std::uint32_t selector, std::intptr_t param1 = 0, std::intptr_t param2 = 0) const;
    void enableTrace() { trace_ = true; }

    const std::string& path() const { return path_; }
    const std::vector<Resource>& resources() const { return resources_; }

private:
    Plugin(std::string path, void* library, ImportEntry entry, std::vector<Resource> resources);
    std::string path_;
    void* library_;
    ImportEntry entry_;
    std::vector<Resource> resources_;
    bool trace_ = false;
};

// selStartup on construction, selShutdown on destruction. Both on the calling thread, which for
// halvorn-host is the main thread; nothing else may run selectors meanwhile.
class PluginSession {
public:
    explicit PluginSession(const Plugin& plugin);
    ~PluginSession();
    PluginSession(const PluginSession&) = delete;
    PluginSession& operator=(const PluginSession&) = delete;

    std::int32_t startupResult() const { return startupResult_; }
    bool started() const { return startupResult_ == resStarted; }

private:
    const Plugin& plugin_;
    std::int32_t startupResult_;
};

// Loads the plug-in named by the options (applying --locale first) and starts it. On failure
// prints the reason on stderr and returns null; then the exit status is exitRefused.
struct LoadedPlugin {
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<PluginSession> session;
};
std::unique_ptr<LoadedPlugin> startPlugin(const GlobalOptions& options);

}  // namespace halvorn::cli
