// The interposer of alloc_fail.h. The real functions come from dlsym(RTLD_NEXT) (libc's, or a
// sanitizer's where one is linked); the few allocations dlsym makes while they are looked up come
// from a small static arena and are never freed.
#include "alloc_fail.h"

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// With 0 the replacement functions below are left out, while arm, disarm, counted and Pause still
// link; the count then stays 0.
#define ALLOC_FAIL_INTERPOSES 0
#else
#define ALLOC_FAIL_INTERPOSES 1
#endif

namespace {

// A depth rather than a flag, so that pauses can nest on one thread.
thread_local int tPaused = 0;
std::atomic<long long> gCount{0};
std::atomic<long long> gFailAt{-1};  // -1: disarmed; 0: counting only
std::atomic<bool> gFailed{false};

}  // namespace

#if ALLOC_FAIL_INTERPOSES
namespace {

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);
using PosixMemalignFn = int (*)(void**, std::size_t, std::size_t);
using MemalignFn = void* (*)(std::size_t, std::size_t);
using ThreadFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

MallocFn realMalloc;
CallocFn realCalloc;
ReallocFn realRealloc;
FreeFn realFree;
PosixMemalignFn realPosixMemalign;
MemalignFn realMemalign;
MemalignFn realAlignedAlloc;
ThreadFn realThreadCreate;

// The release store of 2 publishes the function pointers above to any thread that reads 2 with
// acquire.
std::atomic<int> gResolved{0};  // 0: not yet, 1: under way, 2: done
thread_local bool tResolving = false;

// The arena for what dlsym allocates before the real functions are known.
constexpr std::size_t kArenaBytes = 64 * 1024;
alignas(64) unsigned char gArena[kArenaBytes];
std::atomic<std::size_t> gArenaUsed{0};

bool inArena(const void* p) noexcept
{
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= gArena && b < gArena + kArenaBytes;
}

// Bumps a shared offset in steps of 64 bytes, which keeps each block aligned to 64: a request for
// 100 bytes takes (100 + 63) & ~63 = 128.
void* arenaAllocate(std::size_t size) noexcept
{
    const std::size_t rounded = (size + 63) & ~std::size_t{63};
    const std::size_t at = gArenaUsed.fetch_add(rounded);
    if (at + rounded > kArenaBytes) return nullptr;
    return gArena + at;
}

template <class F>
void lookUp(F& fn, const char* name) noexcept
{
    fn = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Whether the real functions can be called; false only inside dlsym's own allocations.
bool ready() noexcept
{
    if (gResolved.load(std::memory_order_acquire) == 2) return true;
    // Tested before the wait below: the thread doing the lookup re-enters here through dlsym's
    // allocations and would otherwise wait for itself forever.
    if (tResolving) return false;
    int expected = 0;
    if (gResolved.compare_exchange_strong(expected, 1)) {
        tResolving = true;
        lookUp(realMalloc, "malloc");
        lookUp(realCalloc, "calloc");
        lookUp(realRealloc, "realloc");
        lookUp(realFree, "free");
        lookUp(realPosixMemalign, "posix_memalign");
        lookUp(realMemalign, "memalign");
        lookUp(realAlignedAlloc, "aligned_alloc");
        lookUp(realThreadCreate, "pthread_create");
        tResolving = false;
        gResolved.store(2, std::memory_order_release);
        return true;
    }
    // Another thread is doing the lookup; its pointers may be used only once it has stored 2.
    while (gResolved.load(std::memory_order_acquire) != 2) {
    }
    return true;
}

// Counts the call and decides whether it is the one to fail. Armed with 3, the third call gets
// fetch_add's 2, plus 1, and fails; the fourth gets 4 and passes. Armed with 0, n starts at 1 and
// never matches, so calls are only counted. The atomic increment gives each call its own number,
// so concurrent threads can't both fail.
bool failsNow() noexcept
{
    const long long at = gFailAt.load(std::memory_order_relaxed);
    if (at < 0 || tPaused > 0) return false;
    const long long n = gCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n != at) return false;
    gFailed.store(true, std::memory_order_relaxed);
    if (std::getenv("HALVORN_ALLOC_FAIL_WHERE") != nullptr) {  // where the failure is made, on stderr
        // backtrace may allocate itself; the pause keeps those calls out of the count.
        ++tPaused;
        void* frames[32];
        backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
        --tPaused;
    }
    errno = ENOMEM;  // as the real functions leave it (glibc's thread start asserts it)
    return true;
}

}  // namespace
#endif

namespace alloc_fail {

bool available() noexcept { return ALLOC_FAIL_INTERPOSES != 0; }

void arm(long long n) noexcept
{
    // Disarmed first and armed last, so that the flag and the count are reset while no threshold
    // is set.
    gFailAt.store(-1);
    gFailed.store(false);
    gCount.store(0);
    gFailAt.store(n);
}

bool disarm() noexcept
{
    // The flag and the count outlive this call, so counted can still be read afterwards, until the
    // next arm.
    gFailAt.store(-1);
    return gFailed.load();
}

long long counted() noexcept { return gCount.load(); }

Pause::Pause() noexcept { ++tPaused; }
Pause::~Pause() { --tPaused; }

}  // namespace alloc_fail

#if ALLOC_FAIL_INTERPOSES
extern "C" {

void* malloc(std::size_t size) noexcept
{
    if (!ready()) return arenaAllocate(size);
    if (failsNow()) return nullptr;
    return realMalloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept
{
    if (!ready()) return arenaAllocate(count * size);  // the arena is zero and never reused
    if (failsNow()) return nullptr;
    return realCalloc(count, size);
}

void* realloc(void* p, std::size_t size) noexcept
{
    if (!ready()) return nullptr;
    // The real realloc doesn't know arena blocks, so the content moves to a new one. The block's
    // size isn't recorded; the copy is bounded by the new size and the arena's end. The malloc
    // here does the counting, and if it fails the old block stays valid.
    if (inArena(p)) {
        void* moved = malloc(size);
        if (moved != nullptr) std::memcpy(moved, p, std::min<std::size_t>(size, gArena + kArenaBytes - static_cast<unsigned char*>(p)));
        return moved;
    }
    // A call with size 0 is neither counted nor failed.
    if (size != 0 && failsNow()) return nullptr;
    return realRealloc(p, size);
}

void free(void* p) noexcept
{
    // Arena blocks must not reach the real free, which never handed them out.
    if (p == nullptr || inArena(p)) return;
    if (ready()) realFree(p);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (!ready()) return ENOMEM;
    // This function reports its error as the return value, so ENOMEM is returned as well as set in
    // errno.
    if (failsNow()) return ENOMEM;
    return realPosixMemalign(out, alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    if (!ready() || failsNow()) return nullptr;
    return realMemalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    if (!ready() || failsNow()) return nullptr;
    return realAlignedAlloc(alignment, size);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept
{
    if (!ready()) return EAGAIN;
    // EAGAIN is the code pthread_create gives when a thread can't be had for lack of resources.
    if (failsNow()) return EAGAIN;
    return realThreadCreate(thread, attr, start, arg);
}

}  // extern "C"
#endif
