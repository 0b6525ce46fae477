// The host records exchanged with the selectors. Every record is packed: fields sit at the byte
// offsets given, without alignment, little-endian. Bytes the plug-in does not name are the host's
// and are never written. Read and write fields by value: never take the address of a member
// (most are unaligned); copy it into a local instead.
//
// Lifetime: a record passed with a selector is borrowed for the length of that call only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/windows.h"

namespace halvorn {

struct LocalRec;
using InstanceHandle = LocalRec**;

#pragma pack(push, 1)

// selStartup, param1. The plug-in writes startupFlag = 1 and reads nothing.
struct StartupRecord {
    std::uint8_t hostReserved0[48];
    std::int32_t startupFlag;
};
static_assert(offsetof(StartupRecord, startupFlag) == 48);

// selGetInfo, param1. The plug-in reads fileRef (an InstanceHandle) and writes nothing.
struct InfoRequest {
    std::uint8_t hostReserved0[20];
    InstanceHandle fileRef;
};
static_assert(offsetof(InfoRequest, fileRef) == 20);

// selGetFormat, param2. getFormat writes the five fields for index 0 and reads none.
struct FormatDescRecord {
    std::uint32_t typeCode;         // 'AVIV' = 0x41564956
    std::uint32_t formatFlags;      // 0xE008
    std::uint8_t hostReserved8[4];
    char longName[256];             // display name, zero-terminated, at most 255 bytes of text
    char shortName[32];             // the same name, at most 31 bytes of text
    char extensionList[5];          // "avi\0\0": one extension, then the end of the list
};
static_assert(offsetof(FormatDescRecord, typeCode) == 0);
static_assert(offsetof(FormatDescRecord, formatFlags) == 4);
static_assert(offsetof(FormatDescRecord, longName) == 12);
static_assert(offsetof(FormatDescRecord, shortName) == 268);
static_assert(offsetof(FormatDescRecord, extensionList) == 300);

// selOpenFile, param2.
struct OpenFileRecord {
    std::uint8_t hostReserved0[12];
    const char16_t* filePath;       // zero-terminated UTF-16 path; read by cmdOpenStreams
    std::uint8_t hostReserved20[16];
    InstanceHandle privateData;     // non-null: already open; set to the handle on success
};
static_assert(offsetof(OpenFileRecord, filePath) == 12);
static_assert(offsetof(OpenFileRecord, privateData) == 36);

// selOpenFile param1 and selCloseFile param1: the 8-byte slot in which the host keeps the file
// reference. openFile writes the InstanceHandle on success; closeFile leaves 0.
struct FileRefSlot {
    InstanceHandle fileRef;
};
static_assert(sizeof(FileRefSlot) == 8);

// selGetInfo, param2. getFileInfo writes only the fields below, and only when they apply.
struct FileInfoRecord {
    std::uint8_t hasVideo;          // 0: 1 when the file has video with a known frame time
    std::uint8_t hasAudio;          // 1: 1 when the file has audio
    std::int32_t frameWidth;        // 2
    std::int32_t frameHeight;       // 6
    std::uint8_t hostReserved10[4];
    std::uint32_t videoCodec;       // 14: 'MPEG' = 0x4D504547
    std::uint8_t hostReserved18[13];
    std::uint8_t videoByte31;       // 31: 0
    std::uint8_t videoByte32;       // 32: 0
    std::uint8_t hostReserved33[129];
    std::int32_t rate;              // 162: time base rate
    std::int32_t scale;             // 166: time base scale (frames per second = rate / scale)
    std::int32_t duration;          // 170: in units of 1/rate second
    std::int32_t channelCount;      // 174
    float sampleRate;               // 178: Hz
    std::int32_t sampleType;        // 182: sampleU8 .. sampleF64
    std::int64_t audioLength;       // 186: sample frames
};
static_assert(offsetof(FileInfoRecord, hasVideo) == 0);
static_assert(offsetof(FileInfoRecord, hasAudio) == 1);
static_assert(offsetof(FileInfoRecord, frameWidth) == 2);
static_assert(offsetof(FileInfoRecord, frameHeight) == 6);
static_assert(offsetof(FileInfoRecord, videoCodec) == 14);
static_assert(offsetof(FileInfoRecord, videoByte31) == 31);
static_assert(offsetof(FileInfoRecord, videoByte32) == 32);
static_assert(offsetof(FileInfoRecord, rate) == 162);
static_assert(offsetof(FileInfoRecord, scale) == 166);
static_assert(offsetof(FileInfoRecord, duration) == 170);
static_assert(offsetof(FileInfoRecord, channelCount) == 174);
static_assert(offsetof(FileInfoRecord, sampleRate) == 178);
static_assert(offsetof(FileInfoRecord, sampleType) == 182);
static_assert(offsetof(FileInfoRecord, audioLength) == 186);
static_assert(sizeof(FileInfoRecord) == 194);

struct RasterRecord;
using RasterHandle = RasterRecord**;

// selGetFrame, param2. The plug-in reads these fields and writes none.
struct FrameRequest {
    std::uint8_t hostReserved0[4];
    std::int32_t destWidth;         // 4
    std::int32_t destHeight;        // 8
    std::uint8_t hostReserved12[52];
    std::uint8_t frameFlags;        // 64: bit value 0x08 = update continuously
    std::uint8_t hostReserved65[23];
    std::int32_t frameTime;         // 88: the frame index times the file's time-base scale
    std::uint8_t hostReserved92[152];
    RasterHandle destRaster;        // 244: the raster that receives the frame
};
static_assert(offsetof(FrameRequest, destWidth) == 4);
static_assert(offsetof(FrameRequest, destHeight) == 8);
static_assert(offsetof(FrameRequest, frameFlags) == 64);
static_assert(offsetof(FrameRequest, frameTime) == 88);
static_assert(offsetof(FrameRequest, destRaster) == 244);

// selImportAudio, param2. The plug-in only reads it.
struct AudioRequest {
    std::int64_t position;          // 0: requested start, in sample frames (0 rewinds)
    std::uint32_t frameCount;       // 8: sample frames requested
    float** channelBuffers;         // 12: one buffer per output channel, room for frameCount floats
};
static_assert(offsetof(AudioRequest, position) == 0);
static_assert(offsetof(AudioRequest, frameCount) == 8);
static_assert(offsetof(AudioRequest, channelBuffers) == 12);

#pragma pack(pop)

}  // namespace halvorn
