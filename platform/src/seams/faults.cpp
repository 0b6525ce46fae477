/*
 * Keeps a process-wide list of armed faults that tests add to and remove from by scope, and that
 * injectedFault() consults under one mutex. A ScopedFault pushes its entry on construction and
 * erases it by id on destruction, so scopes may end in any order. Each entry carries its own
 * random state, seeded by the test, so the same calls in the same order fail alike on every run.
 */
#include "seams/faults.h"

#include <mutex>
#include <vector>

namespace {

struct ArmedFault {
    std::uint64_t id;
    platform_test::Fault operation;
    HRESULT status;
    double rate;
    std::uint64_t state;  // splitmix64
};

struct Faults {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::vector<ArmedFault> active;
};

Faults& faults()
{
    static Faults instance;
    return instance;
}

double nextUniform(std::uint64_t& state) noexcept
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits fit a double's mantissa exactly, so the result lies in [0, 1) and a rate of
    // 0 does not fire.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

}  // namespace

namespace platform_impl {

HRESULT injectedFault(Fault operation) noexcept
{
    auto& f = faults();
    std::lock_guard lock(f.mutex);
    for (auto it = f.active.rbegin(); it != f.active.rend(); ++it) {
        if (it->operation != operation) continue;
        // A rate of 1 or more fires without drawing a number. A miss falls through to the next
        // older fault of the same operation.
        if (it->rate >= 1.0 || nextUniform(it->state) < it->rate) return it->status;
    }
    return S_OK;
}

HRESULT injectedFault(Fault general, Fault specific) noexcept
{
    // When the general fault fires, the specific one is not asked and its sequence does not
    // advance.
    const HRESULT hr = injectedFault(general);
    return hr != S_OK ? hr : injectedFault(specific);
}

}  // namespace platform_impl

namespace platform_test {

ScopedFault::ScopedFault(Fault operation, HRESULT status, double rate, std::uint64_t seed)
{
    auto& f = faults();
    std::lock_guard lock(f.mutex);
    id_ = f.nextId++;
    f.active.push_back({id_, operation, status, rate, seed});
}

ScopedFault::~ScopedFault()
{
    auto& f = faults();
    std::lock_guard lock(f.mutex);
    std::erase_if(f.active, [this](const ArmedFault& fault) { return fault.id == id_; });
}

}  // namespace platform_test
