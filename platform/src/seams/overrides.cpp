/*
 * Stores the tests' replacements for factories and settings, and answers the lookups made where
 * the platform would choose for itself. Factories live in mutex-guarded lists and are removed by
 * id, so their scopes may end in any order. Settings are single atomics, and the read-ahead limit
 * lives in the shared budget; their scopes put back the value they found, so they must end in
 * reverse order of creation.
 */
#include "seams/overrides.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "process/budget_setting.h"

namespace platform_impl::seams {
namespace {

struct ClassOverride {
    std::uint64_t id;
    CLSID clsid;
    platform_test::ClassFactory factory;
};
struct DirectDrawOverride {
    std::uint64_t id;
    platform_test::DirectDrawFactory factory;
};

// Factories in creation order; lookups walk from the back so the newest wins.
struct Factories {
    std::mutex mutex;
    // One sequence numbers both lists, so an id is unique across them.
    std::uint64_t nextId = 1;
    std::vector<ClassOverride> classes;
    std::vector<DirectDrawOverride> directDraws;
};

// Built on first use, which spares callers in other translation units any dependence on the order
// of static initialisation.
Factories& factories()
{
    static Factories instance;
    return instance;
}

template <class Entry>
void eraseId(std::vector<Entry>& entries, std::uint64_t id)
{
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

// Each setting's value, or -1 for none. A scoped override keeps the value it replaced.
constexpr long long kNotSet = -1;
// Taken from the last enumerator, so a Setting added after videoRestDelayMs has to be named here
// instead.
constexpr std::size_t kSettings = static_cast<std::size_t>(Setting::videoRestDelayMs) + 1;
// An element without an initialiser would start at 0, which overridden() reports as a value set by
// a test; the assertion below catches a forgotten one.
std::array<std::atomic<long long>, kSettings> gSettings{kNotSet, kNotSet};
static_assert(kSettings == 2, "every setting starts unset: one kNotSet above each");

std::atomic<long long>& slot(Setting setting) noexcept { return gSettings[static_cast<std::size_t>(setting)]; }

}  // namespace

// Returns a copy made under the lock, so the caller runs the factory with the mutex released, and
// that factory may itself look up or register others.
platform_test::ClassFactory classFactoryFor(REFCLSID clsid)
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    for (auto it = f.classes.rbegin(); it != f.classes.rend(); ++it)
        if (IsEqualGUID(it->clsid, clsid)) return it->factory;
    return {};
}

platform_test::DirectDrawFactory directDrawFactory()
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    return f.directDraws.empty() ? platform_test::DirectDrawFactory{} : f.directDraws.back().factory;
}

// Zero is a real override, distinct from kNotSet: a rest delay of 0 ms comes back as a value, not
// as nothing.
std::optional<long long> overridden(Setting setting) noexcept
{
    const long long value = slot(setting).load();
    return value == kNotSet ? std::nullopt : std::optional<long long>(value);
}

}  // namespace platform_impl::seams

namespace platform_test {

using platform_impl::seams::factories;
using platform_impl::seams::Setting;
using platform_impl::seams::slot;

ScopedClassFactory::ScopedClassFactory(REFCLSID clsid, ClassFactory factory)
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    id_ = f.nextId++;
    f.classes.push_back({id_, clsid, std::move(factory)});
}

ScopedClassFactory::~ScopedClassFactory()
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    platform_impl::seams::eraseId(f.classes, id_);
}

ScopedDirectDrawFactory::ScopedDirectDrawFactory(DirectDrawFactory factory)
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    id_ = f.nextId++;
    f.directDraws.push_back({id_, std::move(factory)});
}

ScopedDirectDrawFactory::~ScopedDirectDrawFactory()
{
    auto& f = factories();
    std::lock_guard lock(f.mutex);
    platform_impl::seams::eraseId(f.directDraws, id_);
}

// exchange() installs the new value and fetches the old one in a single step. With nested scopes
// of 100 and 50 bytes, the inner one keeps 100 and restores it, and the outer one then restores
// kNotSet.
ScopedFrameCacheBudget::ScopedFrameCacheBudget(std::size_t bytes)
    : previous_(slot(Setting::frameCacheBudgetBytes).exchange(static_cast<long long>(bytes)))
{
}
ScopedFrameCacheBudget::~ScopedFrameCacheBudget() { slot(Setting::frameCacheBudgetBytes).store(previous_); }

// Keeps kNotSet as well if no test value was in force, so the destructor brings back the
// platform's own delay.
ScopedVideoRestDelay::ScopedVideoRestDelay(long milliseconds)
    : previous_(static_cast<long>(slot(Setting::videoRestDelayMs).exchange(milliseconds)))
{
}
ScopedVideoRestDelay::~ScopedVideoRestDelay() { slot(Setting::videoRestDelayMs).store(previous_); }

// The read-ahead budget is the process's own account, shared with every open file: the override
// sets its limit, and the bytes taken are read from it.
ScopedDecodeAheadBudget::ScopedDecodeAheadBudget(std::size_t bytes)
    : previous_(static_cast<long long>(platform_impl::decodeAheadBudget().limit()))
{
    // Bytes already taken by open files stay counted, so a limit below them stops new grants until
    // enough is given back.
    platform_impl::decodeAheadBudget().setLimit(bytes);
}
ScopedDecodeAheadBudget::~ScopedDecodeAheadBudget()
{
    platform_impl::decodeAheadBudget().setLimit(static_cast<std::size_t>(previous_));
}
std::size_t decodeAheadBytes() { return platform_impl::decodeAheadBudget().used(); }

}  // namespace platform_test
