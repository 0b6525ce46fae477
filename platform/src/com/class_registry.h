// The classes CoCreateInstance can make (the test overrides that stand in front of them are the
// seams', seams/overrides.h).
#pragma once

#include "platform/windows.h"

namespace platform_impl {

// The built-in classes: CLSID_AMMultiMediaStream and CLSID_AMAudioData.
HRESULT createMultiMediaStream(REFIID riid, void** ppv) noexcept;
HRESULT createAudioData(REFIID riid, void** ppv) noexcept;

}  // namespace platform_impl
