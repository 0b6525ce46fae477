// What the platform learns about one file, learned once and shared by every graph that opens it
// (KnownFiles hands it out): the stream info the search found (StreamInfo), the video stream's
// facts and keyframe table, the audio stream's route and length (stream_facts.h).
//
// Each part is learned by the first source that asks for it, under the facts' lock, so that two
// graphs opening the file at once learn it once; a failure other than "no such stream" is not
// kept, the next source tries again. The demuxer that searched the stream info is parked here:
// the parts are learned on it, and the first video source to read takes it (a video demuxer of
// its own would have to search again, see stream_info.h) and gives it back when it is done. Audio
// sources read with demuxers of their own, opened without the search. A parked demuxer lets go of
// its file while no source uses the facts (idle()) and opens it again for the next reader.
//
// While sources use the facts, they hold the file open (hold()), and every demuxer opens the file
// through that descriptor: a path given to another file since (a rename over it) still reads the
// file learned, as on Windows, where a file open for reading cannot be replaced. Where the file
// could not be held, demuxers open the path and fail (E_FAIL) when it names another file now.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/av/ffmpeg_util.h"
#include "engine/file/file_identity.h"
#include "engine/file/stream_facts.h"
#include "engine/file/stream_info.h"

namespace platform_impl {

class FileFacts {
public:
    FileFacts(std::string utf8Path, const FileIdentity* identity);
    ~FileFacts();
    FileFacts(const FileFacts&) = delete;
    FileFacts& operator=(const FileFacts&) = delete;

    const std::string& path() const noexcept { return path_; }
    const FileIdentity& identity() const noexcept { return identity_; }

    // The facts of the video (audio) stream, valid while this object lives. S_OK;
    // VFW_E_NOT_CONNECTED when the file has no such stream FFmpeg can decode; E_OUTOFMEMORY;
    // VFW_E_INVALID_FILE_FORMAT when the container cannot be read (audio: also when the stream
    // info search fails).
    HRESULT video(const VideoFacts*& out) noexcept;
    HRESULT audio(const AudioFacts*& out) noexcept;
    // The codec parameters and time base of a stream, as the search found them (after a
    // successful video() or audio()).
    const AVCodecParameters& parameters(int stream) const noexcept { return info_.parameters(stream); }
    AVRational timeBase(int stream) const noexcept { return info_.timeBase(stream); }
    // Whether the file can be repositioned in.
    bool seekable() const noexcept { return seekable_; }

    // A demuxer to read the video stream with (after video()): the parked one, else one of its own.
    HRESULT videoReader(FormatContextPtr& out) noexcept;
    // A demuxer to read the audio stream with (after audio()), at its first packet, the other
    // streams discarded.
    HRESULT audioReader(FormatContextPtr& out) noexcept;
    // Takes back a video reader that is done with, for the next one.
    void park(FormatContextPtr demuxer) noexcept;
    // A source uses the facts again: the file is held open (when it is still the one learned).
    void hold() noexcept;
    // No source uses the facts now: the parked demuxer and the facts let go of the file.
    void idle() noexcept;
    // A source failed on what it was told (a frame it could not read): the facts may have
    // been learned under a failure libavformat does not report (an index entry its reallocation
    // lost), so they are not kept for the next open.
    void distrust() noexcept { trusted_.store(false, std::memory_order_relaxed); }
    bool trusted() const noexcept { return trusted_.load(std::memory_order_relaxed); }

private:
    struct Part {
        bool known = false;  // status is S_OK or VFW_E_NOT_CONNECTED
        HRESULT status = S_OK;
    };
    HRESULT learnContainer() noexcept;
    // The container, then the part with learn unless it is known.
    HRESULT learnOnce(Part& part, HRESULT (FileFacts::*learn)()) noexcept;
    HRESULT learnVideo() noexcept;
    HRESULT learnAudio() noexcept;
    // Opens the file's container, searching the stream info (its failure in *searchError) or
    // taking it from info_.
    HRESULT openDemuxer(bool search, FormatContextPtr& out, int* searchError = nullptr) noexcept;
    // E_OUTOFMEMORY when demuxer, just opened, has other index entries than the first open had.
    HRESULT checkHeaderIndex(const AVFormatContext& demuxer) noexcept;
    // The parked demuxer, its file opened again where idle() let it go; null when there is none.
    AVFormatContext* parkedDemuxer() noexcept;
    bool sameFile() const noexcept;
    // What the demuxers open: the held descriptor, else the path.
    const std::string& source() const noexcept { return held_ >= 0 ? heldPath_ : path_; }

    const std::string path_;
    FileIdentity identity_{};
    const bool identified_;

    std::mutex mutex_;
    int held_ = -1;          // the file, open while sources use the facts
    std::string heldPath_;   // its name in /proc/self/fd, or the path where there is no /proc
    bool containerKnown_ = false;
    int searchError_ = 0;  // what the stream info search answered, when it failed
    StreamInfo info_;
    bool seekable_ = false;
    FormatContextPtr parked_;
    bool parkedRead_ = false;  // the parked demuxer has moved since the search
    Part videoPart_;
    VideoFacts video_;
    Part audioPart_;
    AudioFacts audio_;
    std::atomic<bool> trusted_{true};
    bool headerIndexKnown_ = false;
    std::vector<int> headerIndex_;  // index entries of each stream right after the first open
};

}  // namespace platform_impl
