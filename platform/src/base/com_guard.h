// The guard of the stand-in's COM boundary: no C++ exception leaves a method of its objects, as
// none leaves the platform's own. A method whose work may allocate runs that work through
// guarded(); methods that only read or set plain fields need none.
#pragma once

#include <new>
#include <utility>

#include "platform/windows.h"

namespace platform_impl {

// What body answers, or E_OUTOFMEMORY when it threw std::bad_alloc, E_FAIL for any other exception.
template <class Body>
HRESULT guarded(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace platform_impl
