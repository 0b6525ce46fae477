// The classes CoCreateInstance can make, and the test overrides that stand in front of them.
#pragma once

#include "platform/test_seams.h"

namespace platform_impl {

// The built-in classes: CLSID_AMMultiMediaStream and CLSID_AMAudioData.
HRESULT createMultiMediaStream(REFIID riid, void** ppv) noexcept;
HRESULT createAudioData(REFIID riid, void** ppv) noexcept;

// The newest live override for clsid, or an empty function.
platform_test::ClassFactory overrideFor(REFCLSID clsid);
// The newest live DirectDraw override, or an empty function.
platform_test::DirectDrawFactory directDrawOverride();

}  // namespace platform_impl
