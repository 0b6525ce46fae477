// An allocation-and-thread-failure interposer, linked into a test program: malloc, calloc,
// realloc, posix_memalign, memalign, aligned_alloc (so operator new and av_malloc too) and
// pthread_create of the whole process, its libraries included, go through it. Once armed with n,
// the n-th of those calls from then on fails (a null pointer, ENOMEM or EAGAIN), once; every
// other call goes to the real function. Calls made on a thread while it has paused the
// interposer are neither counted nor failed (the test's own bookkeeping).
#pragma once

namespace alloc_fail {

// Whether the interposer is in the program: not under the sanitizers, whose own allocators stand
// where it would.
bool available() noexcept;

// Counts from 0 again; n = 0 counts without failing.
void arm(long long n) noexcept;
// Stops counting and failing; whether the armed failure was made.
bool disarm() noexcept;
// Calls counted since the last arm.
long long counted() noexcept;

// Pauses the interposer on this thread while it lives.
class Pause {
public:
    Pause() noexcept;
    ~Pause();
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
};

}  // namespace alloc_fail
