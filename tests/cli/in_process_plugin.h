// The built plug-in loaded into the test process itself, started for the fixture's life, so
// that tests can call the commands' logic directly and arm the platform's test seams.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostapp/cli/plugin/plugin.h"
#include "tests/cli/cli_test_support.h"

namespace halvorn::cli::testing {

struct InProcessPlugin {
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<PluginSession> session;

    InProcessPlugin()
    {
        std::string error;
        plugin = Plugin::load(pluginLibrary(), &error);
        if (!plugin) {
            ADD_FAILURE() << error;
            return;
        }
        session = std::make_unique<PluginSession>(*plugin);
        EXPECT_TRUE(session->started());
    }
    ~InProcessPlugin()
    {
        session.reset();  // selShutdown before the library is unloaded
    }
    bool ready() const { return plugin && session && session->started(); }
};

}  // namespace halvorn::cli::testing
