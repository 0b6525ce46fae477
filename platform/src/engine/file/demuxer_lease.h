// The demuxer a video source reads with, lent by the file's facts (FileFacts::videoReader): when
// the lease ends, the demuxer goes back to the facts, so that the next video source of the file
// reads on it instead of opening the file and searching its stream info again.
//
// The facts that lent it outlive the lease (a source holds its facts for as long as it lives).
// One lease is used by one thread at a time.
#pragma once

#include "engine/av/ffmpeg_util.h"

namespace platform_impl {

class FileFacts;

class DemuxerLease {
public:
    DemuxerLease() = default;
    DemuxerLease(FileFacts& lender, FormatContextPtr demuxer) noexcept : lender_(&lender), demuxer_(std::move(demuxer)) {}
    ~DemuxerLease() { giveBack(); }
    DemuxerLease(DemuxerLease&& other) noexcept : lender_(other.lender_), demuxer_(std::move(other.demuxer_)) {}
    DemuxerLease& operator=(DemuxerLease&& other) noexcept;
    DemuxerLease(const DemuxerLease&) = delete;
    DemuxerLease& operator=(const DemuxerLease&) = delete;

    AVFormatContext* get() const noexcept { return demuxer_.get(); }
    AVFormatContext* operator->() const noexcept { return demuxer_.get(); }
    explicit operator bool() const noexcept { return demuxer_ != nullptr; }

private:
    void giveBack() noexcept;

    FileFacts* lender_ = nullptr;
    FormatContextPtr demuxer_;
};

}  // namespace platform_impl
