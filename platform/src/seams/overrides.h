// What the tests put in place of the platform's own choices (platform_test's Scoped* overrides),
// read where each choice is made: the objects CoCreateInstance and DirectDrawCreate hand out, the
// frame cache's budget and the video sources' rest delay. Overrides nest; the newest wins.
// Thread-safe.
#pragma once

#include <optional>

#include "platform/test_seams.h"

namespace platform_impl::seams {

// The newest live factory for clsid, or an empty function.
platform_test::ClassFactory classFactoryFor(REFCLSID clsid);
// The newest live DirectDraw factory, or an empty function.
platform_test::DirectDrawFactory directDrawFactory();

enum class Setting {
    frameCacheBudgetBytes,  // in place of HALVORN_FRAME_CACHE_MB (ScopedFrameCacheBudget)
    videoRestDelayMs,       // in place of kRestAfterMs (ScopedVideoRestDelay)
};
// The value a test has set, or nothing.
std::optional<long long> overridden(Setting setting) noexcept;

}  // namespace platform_impl::seams
