// Fault injection behind platform_test::ScopedFault: the COM objects ask here before each
// operation that a test can make fail.
#pragma once

#include "platform/test_seams.h"

namespace platform_impl {

using Fault = platform_test::Fault;

// The status the operation must fail with on this call, or S_OK. Faults of the same operation are
// asked newest first; each draws from its own deterministic sequence.
HRESULT injectedFault(Fault operation) noexcept;

// injectedFault for a general operation, then for a specific one (update, then videoUpdate).
HRESULT injectedFault(Fault general, Fault specific) noexcept;

}  // namespace platform_impl
