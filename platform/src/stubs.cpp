// Temporary stand-ins until the platform's services land; each file that implements one removes it here.
#include "platform/amstream.h"

PLATFORM_API DWORD WINAPI GetLastError(void) { return 0; }
PLATFORM_API void WINAPI SetLastError(DWORD) {}
PLATFORM_API HRESULT WINAPI CoCreateInstance(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* ppv)
{
    if (ppv) *ppv = nullptr;
    return REGDB_E_CLASSNOTREG;
}
PLATFORM_API LPVOID WINAPI CoTaskMemAlloc(std::size_t) { return nullptr; }
PLATFORM_API void WINAPI CoTaskMemFree(LPVOID) {}
PLATFORM_API HRESULT WINAPI DirectDrawCreate(GUID*, LPDIRECTDRAW* dd, IUnknown*)
{
    if (dd) *dd = nullptr;
    return E_NOTIMPL;
}
