#include "engine/file/file_facts.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "engine/av/file_reader.h"
#include "platform/dshow.h"
#include "seams/counters.h"

namespace platform_impl {

FileFacts::FileFacts(std::string utf8Path, const FileIdentity* identity)
    : path_(std::move(utf8Path)), identified_(identity != nullptr)
{
    if (identity != nullptr) identity_ = *identity;
}

FileFacts::~FileFacts()
{
    parked_.reset();
    if (held_ >= 0) close(held_);
}

void FileFacts::hold() noexcept
{
    std::lock_guard lock(mutex_);
    if (held_ >= 0) return;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO put there since: no wait
    if (fd < 0) return;
    FileIdentity now;
    try {
        if (!identified_ || (identifyOpenFile(fd, now) && now == identity_)) {
            // Without /proc (a build root, a chroot) the descriptor has no name to open it by,
            // and the readers open the path.
            std::string viaDescriptor = "/proc/self/fd/" + std::to_string(fd);
            heldPath_ = access(viaDescriptor.c_str(), R_OK) == 0 ? std::move(viaDescriptor) : path_;
            held_ = fd;
            return;
        }
    } catch (...) {
    }
    close(fd);
}

bool FileFacts::sameFile() const noexcept
{
    if (!identified_ || held_ >= 0) return true;
    FileIdentity now;
    return identifyFile(path_, now) && now == identity_;
}

HRESULT FileFacts::openDemuxer(bool search, FormatContextPtr& out, int* searchError) noexcept
{
    quietFfmpegLog();
    out.reset();
    seams::count(seams::Counter::containerOpens);
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) return E_OUTOFMEMORY;
    int ret = openFileReader(source(), &raw->pb);
    AVIOContext* reader = raw->pb;
    if (ret >= 0) {
        ret = avformat_open_input(&raw, nullptr, av_find_input_format("avi"), nullptr);
    } else {
        avformat_free_context(raw);
    }
    if (ret < 0) {
        closeFileReader(&reader);  // a failed open frees the context, not a reader of the caller's
        return statusFromAverror(ret, VFW_E_INVALID_FILE_FORMAT);
    }
    FormatContextPtr demuxer(raw);
    if (const HRESULT hr = checkHeaderIndex(*raw); FAILED(hr)) return hr;
    // Where streams appear only as packets are read (DV's audio in a type-1 AVI), only the search
    // makes them.
    if (!search && !info_.apply(*raw)) search = true;
    if (search) {
        seams::count(seams::Counter::streamInfoSearches);
        const int found = avformat_find_stream_info(raw, nullptr);
        if (found == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
        if (searchError != nullptr) *searchError = found < 0 ? found : 0;
    }
    if (containerKnown_ && raw->nb_streams != static_cast<unsigned>(info_.streamCount())) return E_FAIL;
    out = std::move(demuxer);
    return S_OK;
}

HRESULT FileFacts::checkHeaderIndex(const AVFormatContext& demuxer) noexcept
{
    // libavformat drops an index entry whose reallocation failed without a word. The header of an
    // unchanged file gives every open the same entries: an open that got others than the first
    // lost some (or the first did), and what was learned is not kept either.
    std::vector<int> entries;
    try {
        for (unsigned i = 0; i < demuxer.nb_streams; ++i)
            entries.push_back(avformat_index_get_entries_count(demuxer.streams[i]));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!headerIndexKnown_) {
        headerIndex_ = std::move(entries);
        headerIndexKnown_ = true;
        return S_OK;
    }
    if (entries == headerIndex_) return S_OK;
    distrust();
    return E_OUTOFMEMORY;
}

HRESULT FileFacts::learnContainer() noexcept
{
    if (containerKnown_) return S_OK;
    FormatContextPtr demuxer;
    if (const HRESULT hr = openDemuxer(true, demuxer, &searchError_); FAILED(hr)) return hr;
    if (const HRESULT hr = info_.take(*demuxer); FAILED(hr)) return hr;
    seekable_ = demuxer->pb != nullptr && (demuxer->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    parked_ = std::move(demuxer);
    parkedRead_ = false;
    containerKnown_ = true;
    return S_OK;
}

AVFormatContext* FileFacts::parkedDemuxer() noexcept
{
    if (!parked_) return nullptr;
    if (parked_->pb == nullptr && (openFileReader(source(), &parked_->pb) < 0 || !sameFile())) {
        parked_.reset();
        return nullptr;
    }
    return parked_.get();
}

HRESULT FileFacts::Learning::searchStatus() const noexcept
{
    return facts_.searchError_ < 0 ? statusFromAverror(facts_.searchError_, VFW_E_INVALID_FILE_FORMAT) : S_OK;
}

AVFormatContext* FileFacts::Learning::parked(bool& moved) noexcept
{
    AVFormatContext* demuxer = facts_.parkedDemuxer();
    moved = facts_.parkedRead_;
    return demuxer;
}

void FileFacts::Learning::park(FormatContextPtr demuxer, bool moved) noexcept
{
    facts_.parked_ = std::move(demuxer);
    facts_.parkedRead_ = moved;
}

HRESULT FileFacts::facts(Part part, Learner learn, const StreamFacts*& out) noexcept
{
    out = nullptr;
    std::lock_guard lock(mutex_);
    if (const HRESULT hr = learnContainer(); FAILED(hr)) return hr;
    Known& known = parts_[static_cast<int>(part)];
    if (!known.known) {
        Learning file(*this);
        std::unique_ptr<StreamFacts> learned;
        const HRESULT hr = learn(file, learned);
        if (SUCCEEDED(hr) && !learned) return E_OUTOFMEMORY;
        // Kept when it is the answer for this file, not a passing failure.
        if (FAILED(hr) && hr != VFW_E_NOT_CONNECTED) return hr;
        known = {true, hr, std::move(learned)};
    }
    if (SUCCEEDED(known.status)) out = known.facts.get();
    return known.status;
}

HRESULT FileFacts::videoReader(DemuxerLease& out) noexcept
{
    FormatContextPtr demuxer;
    {
        std::lock_guard lock(mutex_);
        if (parkedDemuxer() != nullptr) {
            demuxer = std::move(parked_);
        } else {
            if (const HRESULT hr = openDemuxer(true, demuxer); FAILED(hr)) return hr;
            if (!sameFile()) return E_FAIL;
        }
    }
    out = DemuxerLease(*this, std::move(demuxer));  // outside the lock: a lease it replaces parks
    return S_OK;
}

HRESULT FileFacts::audioReader(int stream, FormatContextPtr& out) noexcept
{
    std::lock_guard lock(mutex_);
    return openReader(stream, out);
}

HRESULT FileFacts::openReader(int stream, FormatContextPtr& out) noexcept
{
    if (const HRESULT hr = openDemuxer(false, out); FAILED(hr)) return hr;
    if (!sameFile()) {
        out.reset();
        return E_FAIL;
    }
    keepOnlyStream(out.get(), stream);
    return S_OK;
}

void FileFacts::park(FormatContextPtr demuxer) noexcept
{
    std::lock_guard lock(mutex_);
    if (parked_ || !demuxer) return;
    parked_ = std::move(demuxer);
    parkedRead_ = true;
}

void FileFacts::idle() noexcept
{
    std::lock_guard lock(mutex_);
    if (parked_ && parked_->pb != nullptr) {
        closeFileReader(&parked_->pb);
        parkedRead_ = true;  // its place in the file went with it: the next reader seeks first
    }
    if (held_ >= 0) close(held_);
    held_ = -1;
}

}  // namespace platform_impl
