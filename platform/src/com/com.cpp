// CoCreateInstance over the built-in classes and the test overrides, CoTaskMem*, and the
// thread-local last Win32 error.
#include <cstdlib>

#include "com/class_registry.h"
#include "base/com_guard.h"
#include "seams/overrides.h"

namespace {

thread_local DWORD tLastError = ERROR_SUCCESS;

}  // namespace

PLATFORM_API DWORD WINAPI GetLastError(void) { return tLastError; }
PLATFORM_API void WINAPI SetLastError(DWORD dwErrCode) { tLastError = dwErrCode; }

PLATFORM_API HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext,
                                             REFIID riid, LPVOID* ppv)
{
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
    // The caller's mask may name several contexts; the in-process bit is enough.
    if ((dwClsContext & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    // The factory runs outside the registry lock: it may itself create objects.
    platform_test::ClassFactory factory;
    // An override takes precedence over the built-in classes, and its failure is final. Without
    // one the body answers S_OK and the empty factory lets control go on to the built-in classes.
    // If the lookup itself throws, factory is still empty, so the FAILED test is what returns that
    // error.
    if (const HRESULT hr = platform_impl::guarded([&] {
            factory = platform_impl::seams::classFactoryFor(rclsid);
            return factory ? factory(riid, ppv) : S_OK;
        });
        factory || FAILED(hr)) {
        // A factory may have written a pointer before it failed or threw; the caller must see
        // null.
        if (FAILED(hr)) *ppv = nullptr;
        return hr;
    }
    if (IsEqualGUID(rclsid, CLSID_AMMultiMediaStream)) return platform_impl::createMultiMediaStream(riid, ppv);
    if (IsEqualGUID(rclsid, CLSID_AMAudioData)) return platform_impl::createAudioData(riid, ppv);
    return REGDB_E_CLASSNOTREG;
}

// malloc(0) may return null, which a caller would take for exhausted memory.
PLATFORM_API LPVOID WINAPI CoTaskMemAlloc(std::size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
PLATFORM_API void WINAPI CoTaskMemFree(LPVOID pv) { std::free(pv); }
