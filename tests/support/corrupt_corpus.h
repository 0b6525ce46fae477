// A corpus of broken AVI files made from valid generated clips, for the reliability tests and as
// the fuzzers' seed corpus.
//
// Every case is derived deterministically from avigen clips (the same ffmpeg gives the same
// files): truncations at every chunk boundary and in the middle of every chunk, a zeroed and a
// missing idx1, chunk sizes past the end of the file, zero and 65535 x 65535 dimensions, a zero
// frame rate, dwLength 0 and 2^32 - 1, zero-channel and 0-bit audio, WAVE_FORMAT_EXTENSIBLE, stream
// lists without strf, valid clips 1 and 2 pixels wide, random bytes behind a RIFF header, an empty file, a directory, a missing path
// and a path with non-ASCII characters. Case names are stable and unique, so a test can keep a
// table of what each one gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/avigen.h"

namespace corrupt {

struct Case {
    std::string name;  // e.g. "raw: truncated inside movi/00db#2"
    std::string path;  // UTF-8; may name a directory or nothing at all, as the case says
};

// The clips the cases are made from. structureClip: uncompressed 64 x 48 video, 6 frames at
// 25 fps, 16-bit stereo PCM at 8 kHz. compressedClip: the same as MJPEG. extensibleClip: the
// structure clip's picture with 24-bit stereo PCM, which the muxer writes as WAVE_FORMAT_EXTENSIBLE.
avigen::ClipOptions structureClip();
avigen::ClipOptions compressedClip();
avigen::ClipOptions extensibleClip();

// Writes every case into folder (created when missing; existing case files are overwritten) and
// returns them in a fixed order. Throws std::runtime_error when a base clip cannot be made or does
// not have the layout the mutations expect.
std::vector<Case> writeCorpus(const std::string& folder);

// One chunk of a RIFF file, as the walk found it.
struct ChunkAt {
    std::string name;         // path-like and unique: "hdrl/strl#1/strf", "movi/01wb#3"
    std::string id;           // "strf", "LIST", ...
    std::string listType;     // for LIST and RIFF: "movi", ...; otherwise ""
    std::uint64_t offset;     // of the 8-byte chunk header
    std::uint32_t size;       // as the header says
};
// Every chunk in file order, lists before their contents. Stops quietly at a chunk that does not fit.
std::vector<ChunkAt> riffChunks(const std::vector<std::uint8_t>& bytes);

}  // namespace corrupt
