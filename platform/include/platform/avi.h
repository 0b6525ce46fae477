// The AVI stream header as the RIFF 'strh' chunk stores it (56 bytes, little-endian).
//
// Declared here on every system, Windows too: <vfw.h> spells rcFrame as a RECT of four 32-bit
// values (64 bytes), which is not the layout of the chunk in the file (four 16-bit values), and
// the host's probe and the importer must agree on the record they exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/windows.h"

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
