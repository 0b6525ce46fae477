// Fault injection behind platform_test::ScopedFault.
#pragma once

#include <string_view>

#include "platform/windows.h"

namespace platform_impl {

// The status the named operation must fail with on this call, or S_OK. Faults of the same name
// are asked newest first; each draws from its own deterministic sequence.
HRESULT injectedFault(std::string_view operation) noexcept;

// injectedFault for a general name, then for a specific one (e.g. "Update", then "VideoUpdate").
HRESULT injectedFault(std::string_view general, std::string_view specific) noexcept;

}  // namespace platform_impl
