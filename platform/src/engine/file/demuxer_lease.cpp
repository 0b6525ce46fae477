/*
 * Hands a leased demuxer back to its lender when the lease ends or is assigned over.
 */
#include "engine/file/demuxer_lease.h"

#include "engine/file/file_facts.h"

namespace platform_impl {

DemuxerLease& DemuxerLease::operator=(DemuxerLease&& other) noexcept
{
    if (this == &other) return *this;
    // Must come before lender_ changes: the old demuxer belongs to the old lender.
    giveBack();
    lender_ = other.lender_;
    demuxer_ = std::move(other.demuxer_);
    return *this;
}

void DemuxerLease::giveBack() noexcept
{
    if (demuxer_ && lender_ != nullptr) lender_->park(std::move(demuxer_));
    demuxer_.reset();
}

}  // namespace platform_impl
