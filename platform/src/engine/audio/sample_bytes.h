// The buffer decoded and passed-through samples are gathered in. It grows without zeroing what it
// grows by: the decoder or the packet writes those bytes at once, and zeroing them first was a
// second pass over every decoded sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace platform_impl {

// std::allocator, but value-initialisation (resize, the count constructor) default-initialises.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() noexcept = default;
    template <class U>
    DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using SampleBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// Appends size bytes from data with one memcpy: the vector's own insert copies byte by byte with an
// allocator other than std::allocator (PCM read 40 % slower through it).
inline void appendBytes(SampleBytes& out, const std::uint8_t* data, std::size_t size)
{
    const std::size_t used = out.size();
    out.resize(used + size);
    if (size > 0) std::memcpy(out.data() + used, data, size);
}

}  // namespace platform_impl
