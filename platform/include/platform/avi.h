// The AVI stream header as the RIFF 'strh' chunk stores it (56 bytes, little-endian).
#pragma once

#include "platform/windows.h"

#ifdef _WIN32
#include <vfw.h>
#else

struct AVIStreamHeader {
    FOURCC fccType;
    FOURCC fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    struct {
        std::int16_t left;
        std::int16_t top;
        std::int16_t right;
        std::int16_t bottom;
    } rcFrame;
};
static_assert(sizeof(AVIStreamHeader) == 56);
static_assert(offsetof(AVIStreamHeader, dwScale) == 20);
static_assert(offsetof(AVIStreamHeader, dwRate) == 24);
static_assert(offsetof(AVIStreamHeader, dwLength) == 32);
static_assert(offsetof(AVIStreamHeader, rcFrame) == 48);

#endif  // _WIN32
