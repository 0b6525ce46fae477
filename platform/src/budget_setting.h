// A memory budget per open file that a host sets through the environment, in whole megabytes.
#pragma once

#include <cstddef>

namespace platform_impl {

// The value of the environment variable name in bytes (megabytes x 2^20); defaultMb where it is
// unset, empty, not a plain decimal number, or 2^20 MB or more. Callers read it once per process.
// Visible to the tests, which link this library; not part of its public interface.
__attribute__((visibility("default"))) std::size_t megabytesFromEnvironment(const char* name, std::size_t defaultMb) noexcept;

}  // namespace platform_impl
