// A process-wide object made on first use and never destroyed: sources may still close during the
// process's exit, after the statics' destructors have run. It lives in static storage, so its first
// use makes no allocation that could fail under a noexcept caller.
#pragma once

#include <new>
#include <utility>

namespace platform_impl {

template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) noexcept(noexcept(T(std::forward<Args>(args)...)))
    {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace platform_impl
