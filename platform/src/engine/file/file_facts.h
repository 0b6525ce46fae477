// What the platform learns about one file, learned once and shared by every graph that opens it
// (KnownFiles hands it out): the stream info the search found (StreamInfo), and what each room
// learns about its stream from it (StreamFacts: the video stream's keyframe table, the audio
// stream's route and length), each room with a learner of its own that the registry runs.
//
// Each part is learned by the first source that asks for it, under the facts' lock, so that two
// graphs opening the file at once learn it once; a failure other than "no such stream" is not
// kept, the next source tries again. The demuxer that searched the stream info is parked here:
// the parts are learned on it, and the first video source to read takes it on a lease
// (DemuxerLease; a video demuxer of its own would have to search again, see stream_info.h), which
// parks it again when it ends. Audio sources read with demuxers of their own, opened without the
// search. A parked demuxer lets go of its file while no source uses the facts (idle()) and opens
// it again for the next reader.
//
// While sources use the facts, they hold the file open (hold()), and every demuxer opens the file
// through that descriptor: a path given to another file since (a rename over it) still reads the
// file learned, as on Windows, where a file open for reading cannot be replaced. Where the file
// could not be held, demuxers open the path and fail (E_FAIL) when it names another file now.
//
// Threads: every member function may be called on any thread. What the lock guards is marked
// below; what a learner writes once under it (the stream info, seekable(), the parts) is only read
// after, by a source whose own call for the part has taken the lock since.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/av/ffmpeg_util.h"
#include "engine/file/demuxer_lease.h"
#include "engine/file/file_identity.h"
#include "engine/file/stream_info.h"

namespace platform_impl {

// What one room learns about its stream of a file (the video room's VideoFacts, the audio room's
// AudioFacts), kept by the file's facts for every source of that room.
struct StreamFacts {
    virtual ~StreamFacts() = default;
};

class FileFacts {
public:
    FileFacts(std::string utf8Path, const FileIdentity* identity);
    ~FileFacts();
    FileFacts(const FileFacts&) = delete;
    FileFacts& operator=(const FileFacts&) = delete;

    const std::string& path() const noexcept { return path_; }
    const FileIdentity& identity() const noexcept { return identity_; }

    // What a learner may do with the file while it learns, under the facts' lock (valid for the
    // learner's call only).
    class Learning {
    public:
        const StreamInfo& info() const noexcept { return facts_.info_; }
        // S_OK, or how the stream info search failed.
        HRESULT searchStatus() const noexcept;
        // What the learner's own readers of the file open (the held descriptor, else the path).
        const std::string& source() const noexcept { return facts_.source(); }
        // The parked demuxer, its file opened again where idle() let it go; null when there is
        // none. moved: it has left its first packet.
        AVFormatContext* parked(bool& moved) noexcept;
        // The learner has read the parked demuxer on from where it stood.
        void movedParked() noexcept { facts_.parkedRead_ = true; }
        // A demuxer of the learner's own, with the stream info searched.
        HRESULT openSearched(FormatContextPtr& out) noexcept { return facts_.openDemuxer(true, out); }
        // A demuxer at its first packet reading stream only, as audioReader() gives it.
        HRESULT openReader(int stream, FormatContextPtr& out) noexcept { return facts_.openReader(stream, out); }
        // Parks the learner's own searched demuxer in place of the parked one (moved: it has left
        // its first packet), for the next video reader.
        void park(FormatContextPtr demuxer, bool moved) noexcept;

    private:
        friend class FileFacts;
        explicit Learning(FileFacts& facts) noexcept : facts_(facts) {}
        FileFacts& facts_;
    };
    // Learns a part into out (a StreamFacts of the learner's room).
    using Learner = HRESULT (*)(Learning& file, std::unique_ptr<StreamFacts>& out) noexcept;
    // The parts, one per room, each always learned by the same learner.
    enum class Part { video, audio };

    // The facts of the part, learned by learn unless they are known, valid while this object
    // lives. S_OK; VFW_E_NOT_CONNECTED when the file has no such stream FFmpeg can decode (kept as
    // the answer, as S_OK is); E_OUTOFMEMORY; VFW_E_INVALID_FILE_FORMAT when the container cannot
    // be read; or what learn answers.
    HRESULT facts(Part part, Learner learn, const StreamFacts*& out) noexcept;
    // The same, as the room's own facts: the part always holds what its learner made.
    template <class Facts>
    HRESULT facts(Part part, Learner learn, const Facts*& out) noexcept
    {
        const StreamFacts* learned = nullptr;
        const HRESULT hr = facts(part, learn, learned);
        out = static_cast<const Facts*>(learned);
        return hr;
    }
    // The codec parameters and time base of a stream, as the search found them (after a
    // successful facts()).
    const AVCodecParameters& parameters(int stream) const noexcept { return info_.parameters(stream); }
    AVRational timeBase(int stream) const noexcept { return info_.timeBase(stream); }
    // Whether the file can be repositioned in.
    bool seekable() const noexcept { return seekable_; }

    // A demuxer to read the video stream with (after the video part): the parked one, else one of
    // its own; either way lent, parked when the lease ends.
    HRESULT videoReader(DemuxerLease& out) noexcept;
    // A demuxer to read an audio stream with (after the audio part), at its first packet, the
    // other streams discarded.
    HRESULT audioReader(int stream, FormatContextPtr& out) noexcept;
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
    friend class DemuxerLease;
    struct Known {
        bool known = false;  // status is S_OK or VFW_E_NOT_CONNECTED
        HRESULT status = S_OK;
        std::unique_ptr<StreamFacts> facts;
    };
    HRESULT learnContainer() noexcept;
    // Opens the file's container, searching the stream info (its failure in *searchError) or
    // taking it from info_.
    HRESULT openDemuxer(bool search, FormatContextPtr& out, int* searchError = nullptr) noexcept;
    HRESULT openReader(int stream, FormatContextPtr& out) noexcept;
    // E_OUTOFMEMORY when demuxer, just opened, has other index entries than the first open had.
    HRESULT checkHeaderIndex(const AVFormatContext& demuxer) noexcept;
    // The parked demuxer, its file opened again where idle() let it go; null when there is none.
    AVFormatContext* parkedDemuxer() noexcept;
    // Takes back a lent video reader, for the next one.
    void park(FormatContextPtr demuxer) noexcept;
    bool sameFile() const noexcept;
    // What the demuxers open: the held descriptor, else the path.
    const std::string& source() const noexcept { return held_ >= 0 ? heldPath_ : path_; }

    // Set at construction.
    const std::string path_;
    FileIdentity identity_{};
    const bool identified_;

    std::mutex mutex_;
    // Guarded by mutex_, which facts(), the readers, park(), hold() and idle() take; the private
    // functions and Learning run under it.
    int held_ = -1;          // the file, open while sources use the facts
    std::string heldPath_;   // its name in /proc/self/fd, or the path where there is no /proc
    bool containerKnown_ = false;
    int searchError_ = 0;  // what the stream info search answered, when it failed
    FormatContextPtr parked_;
    bool parkedRead_ = false;  // the parked demuxer has moved since the search
    bool headerIndexKnown_ = false;
    std::vector<int> headerIndex_;  // index entries of each stream right after the first open
    // Written under mutex_ once (the stream info with the container, each part's facts when first
    // learned) and never again: read without it by those whom facts() has answered since.
    StreamInfo info_;
    bool seekable_ = false;
    Known parts_[2];  // by Part

    std::atomic<bool> trusted_{true};
};

}  // namespace platform_impl
