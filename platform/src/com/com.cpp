// CoCreateInstance over the built-in classes and the test overrides, CoTaskMem*, and the
// thread-local last Win32 error.
#include <cstdlib>
#include <mutex>
#include <vector>

#include "com/class_registry.h"
#include "base/com_guard.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

struct ClassOverride {
    std::uint64_t id;
    CLSID clsid;
    platform_test::ClassFactory factory;
};
struct DirectDrawOverride {
    std::uint64_t id;
    platform_test::DirectDrawFactory factory;
};

// Overrides in creation order; lookups walk from the back so the newest wins.
struct Overrides {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::vector<ClassOverride> classes;
    std::vector<DirectDrawOverride> directDraws;
};

Overrides& overrides()
{
    static Overrides instance;
    return instance;
}

template <class Entry>
void eraseId(std::vector<Entry>& entries, std::uint64_t id)
{
    std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
}

}  // namespace

namespace platform_impl {

platform_test::ClassFactory overrideFor(REFCLSID clsid)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    for (auto it = o.classes.rbegin(); it != o.classes.rend(); ++it)
        if (IsEqualGUID(it->clsid, clsid)) return it->factory;
    return {};
}

platform_test::DirectDrawFactory directDrawOverride()
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    return o.directDraws.empty() ? platform_test::DirectDrawFactory{} : o.directDraws.back().factory;
}

}  // namespace platform_impl

namespace platform_test {

ScopedClassFactory::ScopedClassFactory(REFCLSID clsid, ClassFactory factory)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    id_ = o.nextId++;
    o.classes.push_back({id_, clsid, std::move(factory)});
}

ScopedClassFactory::~ScopedClassFactory()
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    eraseId(o.classes, id_);
}

ScopedDirectDrawFactory::ScopedDirectDrawFactory(DirectDrawFactory factory)
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    id_ = o.nextId++;
    o.directDraws.push_back({id_, std::move(factory)});
}

ScopedDirectDrawFactory::~ScopedDirectDrawFactory()
{
    auto& o = overrides();
    std::lock_guard lock(o.mutex);
    eraseId(o.directDraws, id_);
}

}  // namespace platform_test

PLATFORM_API DWORD WINAPI GetLastError(void) { return tLastError; }
PLATFORM_API void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

PLATFORM_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                             REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    // The factory runs outside the registry lock: it may itself create objects.
    platform_test::ClassFactory factory;
    if (const HRESULT hr = platform_impl::guarded([&] {
            factory = platform_impl::overrideFor(rclsid);
            return factory ? factory(riid, ppv) : S_OK;
        });
        factory || FAILED(hr)) {
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    }
    if (IsEqualGUID(rclsid, CLSID_AMMultiMediaStream)) return platform_impl::createMultiMediaStream(riid, ppv);
    if (IsEqualGUID(rclsid, CLSID_AMAudioData)) return platform_impl::createAudioData(riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

PLATFORM_API LPVOID WINAPI CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
PLATFORM_API void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
