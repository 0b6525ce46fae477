// Every knob of the engine and of the process's policy, each with what set it: the run that
// measured it where there was one (the README has the runs), else what it trades. A knob changed
// here is changed everywhere it acts; change one only with a run that shows why.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform_impl {

// --- Threads: each count from the cores of the process's affinity mask (usableCores) -----------

// Frame threads of a play's decoder: libavcodec's own count, one more than the cores, at most 16
// for H.264 and FFV1 and 8 for the other codecs. The one more keeps the cores busy while frame
// threads wait for each other's rows: under taskset -c 0,1, three runs interleaved, medians, load
// 3 to 4, 2 and 3 threads gave camera-like 1080p H.264 82.8 and 93.0 frames/s, 2160p 28.5 and 29.8,
// MPEG-4 ASP 1080p 262 and 264; the ffmpeg command decodes the camera-like 1080p H.264 clip on 2
// cores in 3.6-4.1 s with 2 threads and 3.3 s with 3, on 4 cores in 2.7-2.8 s with 4 and 2.1 s
// with 5, and on 15 in 2.95 s with 15 and 2.91 s with 16 (2160p). Past 8, more
// pay where a picture costs much to decode: with the surface's rows swapped in rather than copied
// the request path is no longer the slower part, and on camera-like clips (bench/support's
// bench_clips, three runs interleaved, medians, 15 cores at load 4 to 9) 8 and 15 frame threads
// gave 1080p H.264 257 and 334 frames/s, 2160p H.264 74 and 90, 2160p FFV1 22.3 and 26.6, but
// MPEG-4 ASP 1080p 1005 and 902 (2160p 282 and 375; testsrc2 2160p 422 and 311, so 8 stays for it);
// testsrc2 H.264 lost less (1080p 1185 and 1037, 2160p 319 and 276) than camera H.264 gained. The
// ffmpeg command itself decodes the camera-like 1080p H.264 clip in 1.18 s with 8 threads and 0.78 s
// with its own 16. Each thread holds a thread context and pictures in flight. Before the swap, testsrc2 clips,
// three runs interleaved, medians, 15 cores at load 8 to 11, with 8, 15 and 16 frame threads:
// 1080p H.264 528, 527, 468 frames/s, MPEG-4 ASP 655, 541, 532; 2160p H.264 169, 160, 148, MPEG-4
// ASP 196, 152, 137, FFV1 52, 49, 50. Under taskset -c 0,1 with 2 and 3 (libavcodec's count there):
// 1080p H.264 239 and 245, MPEG-4 ASP 284 and 329, FFV1 154 and 158; 2160p H.264 63 and 67,
// MPEG-4 ASP 83 and 76, FFV1 41 and 42. Earlier, 1080p H.264 GOP 25 with 4, 6, 8 and 16: 789,
// 1018, 889 and 954 frames/s (HuffYUV 307, 451, 516, 501); the decoder's share fell from 153 to
// 102 MB a file with 8 instead of 16.
constexpr int kMostFrameThreads = 8;
constexpr int kMostFrameThreadsCostlyPictures = 16;
constexpr int playFrameThreads(int cores, bool costlyPictures = false) noexcept
{
    return std::min(cores + 1, costlyPictures ? kMostFrameThreadsCostlyPictures : kMostFrameThreads);
}
// libavcodec's most threads for thread_count 0: not a choice, its own cap, mirrored to halve the
// count after an open that could not start its threads.
constexpr int kAutoThreads = 16;
// Slice threads of a low-latency decoder (a jump's): one per core, the decoding thread among them
// (libavcodec's own count is one more), so that no more threads than cores decode one picture.
constexpr int lowLatencySliceThreads(int cores) noexcept { return std::min(cores, kAutoThreads); }
// Side-by-side decoding ahead of intra plays: one worker per core but one from three cores on,
// leaving a core for the requests; on one or two cores one per core, since the request's own share
// does not fill a core. Under taskset -c 0,1, four runs interleaved, medians, with 1, 2 and 3
// workers (and the machine's 14 before): 1080p MJPEG 236, 440, 423 (394) frames/s, HuffYUV 102,
// 192, 194 (182); DV NTSC 881, 1652, 1441 (1362); 2160p MJPEG 66, 113, 105 (107), HuffYUV 26, 49,
// 47 (47). At most kMaxIntraWorkers, and as many as the file's share of the read-ahead budget
// holds (IntraAhead): 14 at 1080p and 4 at 2160p with the default budget on a 24 GB machine.
constexpr std::size_t kMaxIntraWorkers = 16;
constexpr int intraWorkers(int cores) noexcept { return cores <= 2 ? cores : cores - 1; }

// --- Decoders --------------------------------------------------------------------------------

// A decoder that keeps refusing without taking a packet is broken, not merely fed bad data. Trades
// how long a broken decoder spins against giving up on one that was only slow to drain.
constexpr int kRefusalsInARow = 1000;

// --- Seeks and plays -------------------------------------------------------------------------

// Seeks again before the landing point at most this often, then starts from the file's head.
// Trades more seeks that land past the target against one decode from the head.
constexpr int kSeekRetries = 8;
// The frames before a jump's target decoded whole: a few steps back after a jump are served from
// the cache, and a jump costs little more than the reference pictures on its way. A request
// this close behind the last one is a step back, whose seek fills the whole cache. Over 20 random
// jumps on 300-frame 1080p clips, 62 pictures a jump instead of 75 (H.264 GOP 250) and 51 instead
// of 74 (MPEG-4 ASP GOP 250); GOP 25 lands inside it.
constexpr std::int64_t kJumpNeighbourhood = 16;
// This many consecutive requests make a play, which frame threads serve best. Trades a jump's
// low-latency decoder against a play's pipeline.
constexpr std::int64_t kPlayRun = 3;
// This many steps back in a row (each request for the frame before the one before) have an intra
// codec's side-by-side workers decode the frames below, window by window, the frame asked for
// among them, as one step forward starts them ahead. 12 steps back after a jump, three runs
// interleaved, medians, 15 cores at load 3 to 5, from the first step and from the second: 1080p
// MJPEG 534 and 448 frames/s, HuffYUV 395 and 278; DV NTSC 1526 and 1300; 2160p MJPEG 161 and 155.
constexpr std::int64_t kStepsBackRun = 1;
// The frames of a backward run's first window, whose pictures the request converts as it delivers
// them (the later windows' the workers convert). The first step waits for the whole window, and
// rows of the workers' own cost more at their first use than the conversion: a 1080p MJPEG run's
// first step took 30 ms with the workers converting a window of 8, 8 ms without. 12 steps back,
// three runs interleaved, medians, 15 cores at load 4 to 6, with windows of 2, 4 and 8 frames:
// 1080p MJPEG 591, 644, 572 frames/s, HuffYUV 325, 413, 340; DV NTSC 1638, 1642, 1142.
constexpr std::int64_t kFirstBackWindow = 4;
// This many requests in a row, each for the frame before the one before, make a walk backward,
// behind which the decode-ahead worker fills the frame cache. Two, so that a single step back
// (then a jump) does not wait for the first step of a fill, which decodes the reference pictures
// up to its first frame at once.
constexpr std::int64_t kWalkBackRun = 2;
// A walk's fill of the GOP before the frames the cache holds starts once the file's share holds
// the GOP beside them with this many pictures to spare: a picture's buffers may be a little larger
// than those the share was counted in.
constexpr std::int64_t kFillBehindSpare = 2;

// --- Decoding ahead --------------------------------------------------------------------------

// Frames decoded ahead of a play: enough to cover the host's share of a request. The queue holds
// at most three converted frames during a play (18.7 MB at 1080p).
constexpr std::size_t kAheadDepth = 2;
// From this many cores to run on, the serial decode-ahead converts each picture on a worker of its
// own while the decoder goes on with the next (DecodeAhead); on two, the decoder's frame threads
// and the request path already take both, and the worker converts as it decodes. On 15 cores
// (9 rounds interleaved, medians, load 7-11) play changed by 0.96-1.05x at 1080p H.264 and MPEG-4
// and 1.05x at 2160p H.264: the request path, busy all the time, is what bounds play there now.
constexpr int kConvertBesideFromCores = 3;

// --- Rest ------------------------------------------------------------------------------------

// A source asked for nothing this long frees its decoders: an editor keeps many files open and
// reads a few at a time. Long enough that a play's pauses between requests never reach it; the
// next request then costs one jump (25 to 55 ms for 1080p H.264 and MPEG-4, 6 ms for MJPEG).
constexpr long kRestAfterMs = 2000;
// Files at rest that keep their decoders when another begins to be read, and how long a file must
// have been left alone to count as at rest then. Trades the decoders held by files an editor goes
// back and forth between against the room a newly read file needs.
constexpr std::size_t kHeldAtRest = 2;
constexpr std::chrono::milliseconds kPressureGrace{250};
// The allocator is trimmed this long after the last source has closed, unless one opens meanwhile:
// malloc_trim(0) costs 8 to 14 ms on average and up to 67 ms with 50 files open, and the importer's
// probe graph closes before the file's other graphs open.
constexpr std::chrono::seconds kLastCloseTrimDelay{2};

// --- Budgets (defaults; HALVORN_FRAME_CACHE_MB and HALVORN_DECODE_AHEAD_MB set them) ----------

// The frame cache's process budget: a sixteenth of the machine's memory, at least 64 MB (20 1080p
// 4:2:0 pictures) and at most 1 GB (about 330 of them).
constexpr std::size_t kCacheMachineDivisor = 16, kCacheFloorMb = 64, kCacheCeilingMb = 1024;
// What one file may hold of it: a quarter, and at least 192 MB (about 60 1080p 4:2:0 pictures), so
// that one play does not push every other file's pictures out.
constexpr std::size_t kFileCacheShareMb = 192;
// The read-ahead queues' process budget (the serial decode-ahead's and the side-by-side workers'):
// a sixty-fourth of the machine's memory, at least 64 MB and at most 512 MB (376 MB on 24 GB).
constexpr std::size_t kAheadMachineDivisor = 64, kAheadFloorMb = 64, kAheadCeilingMb = 512;

// Fresh picture buffers are mapped this many at a time (and up to about these bytes), the rest
// kept for the next pictures: each mapping write-locks the process's mappings, which stalls every
// thread faulting in a picture's pages. DV play on 15 cores: 3675 fps with one buffer a mapping,
// 4746 with runs of 16, 4666 with the frame cache off (no fresh buffers at all); on 11 cores, three
// rounds interleaved, 3853 against 4784.
constexpr std::size_t kPictureBlocksMapped = 16;
constexpr std::size_t kPictureMappingBytes = std::size_t(32) << 20;

// --- Files -----------------------------------------------------------------------------------

// Files no source uses any more whose facts are kept, so that the graphs a host opens one after
// another on a file learn it once. Trades the facts (and parked demuxers) kept against files
// learned again.
constexpr std::size_t kRecentFiles = 4;
// The demuxer's read buffer. Trades the calls into the file against the bytes read past a seek.
constexpr int kBufferBytes = 32768;

// --- Audio -----------------------------------------------------------------------------------

// Compressed audio is decoded about this much at a time (6 s of 44.1 kHz stereo), not a frame or
// two per read: a thread waiting for a read it handed to another (a host's marshalled command)
// spins a while before it sleeps, which doubled the CPU of every read that decoded; now one read
// in a few hundred decodes, and the wait sleeps through most of it. Larger batches decode slower
// (AAC 20 % at 2 MB): the samples no longer stay in the core's cache until they are read.
constexpr std::size_t kDecodedBatchBytes = 1 << 20;

// --- Conversion ------------------------------------------------------------------------------

// libswscale's slice threads for large pictures (no more than cores). At 1080p their wake-ups cost
// about what they save, and on a loaded machine more (play measured 10-15 % slower): bands from
// 1440p on.
constexpr int kSliceThreads = 4;
constexpr long kThreadedPixels = 2560L * 1440;

}  // namespace platform_impl
