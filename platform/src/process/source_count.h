// The open audio and video sources of the process, counted so that the memory their decoders used
// goes back to the system once every file is closed.
//
// A decoder's threads allocate from glibc's per-thread arenas, and glibc gives freed arena memory
// back only where it sees fit (the top of a thread arena's heap not at all below a threshold that
// grows with the sizes freed): closing every file used to leave most of what the decoders had used
// resident. malloc_trim(0) hands back every free page of every arena it can reach. It walks all
// arenas under their locks and costs milliseconds to tens of them, and what it gives back the next
// file faults in again, so it never runs on a request or a close: when the count drops to zero, a
// thread of the platform's trims kLastCloseTrimDelay later, unless a source has opened meanwhile
// (the importer's probe graph closes before the file's other graphs open; a host may close and
// reopen a file).
//
// A source holds one SourceCount as its first member, so that it counts down after everything
// else of the source has been freed. trimAllocator() trims at once, for a source at rest (on its
// own worker) that has just freed its decoders.
#pragma once

namespace platform_impl {

class SourceCount {
public:
    SourceCount() noexcept;
    ~SourceCount();
    SourceCount(const SourceCount&) = delete;
    SourceCount& operator=(const SourceCount&) = delete;
};

void trimAllocator() noexcept;

}  // namespace platform_impl
