// The play table's benchmarks, registered into the program that calls registerPlayRows():
// - play/<clip>: every frame of the clip in order through xImportEntry from the host's main thread,
//   against FFmpeg decoding the same file, in rounds that take the three in turn (plug-in, ffmpeg
//   command to -f null, ffmpeg command to BGRA). Counters, each the median over the rounds, in
//   frames/s unless told:
//     halvorn          open to close (selOpenFile ... selCloseFile, the open counted);
//     halvorn_frames   the frame requests alone (the open and close left out);
//     decode           the ffmpeg command with all cores to -f null: its -benchmark rtime, which
//                      leaves the open out as halvorn_frames does;
//     decode_t1        the same with one thread (clips whose decoder FFmpeg runs on one thread);
//     bgra             the whole ffmpeg command writing BGRA to /dev/null, start-up included;
//     request_ms       CPU time of the plug-in's request thread (the marshal worker) per frame;
//     busy             that thread's CPU time over the frames' wall time (1: never idle);
//     cores            the processors this process may run on (taskset narrows them).
// - request/<clip> (1080p): one frame request with the next frame ready (the ahead stage given
//   100 ms first), against a memcpy of one 1080p BGRA frame on the same thread right after.
//   Counters, medians: request_ms (wall), request_cpu_ms (the request thread's CPU), memcpy_ms.
// HALVORN_BENCH_ROUNDS: the play rounds (3 unless told). The clips are bench::playClips().
#pragma once

namespace bench {

void registerPlayRows();

}  // namespace bench
