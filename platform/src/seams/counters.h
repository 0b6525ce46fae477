// Counts kept for the tests only (platform_test's counts): the engine and the COM objects count
// here what they do, and nothing of the platform reads the counts back.
#pragma once

namespace platform_impl::seams {

enum class Counter {
    containerOpens,      // avformat_open_input
    streamInfoSearches,  // avformat_find_stream_info
    frameTableBuilds,    // keyframe tables built
    demuxerSeeks,        // seeks of the video sources' demuxers
    decodedPictures,     // pictures the video sources' decoders gave out
    pictureBufferBytes,  // bytes of the picture pools' mappings (a mapping counts up, its unmap down)
    liveObjects,         // COM objects created and not yet destroyed
};

// Adds by to counter. Thread-safe; a count made on one thread is seen by a later read on another.
void count(Counter counter, long long by = 1) noexcept;
long long counted(Counter counter) noexcept;

}  // namespace platform_impl::seams
