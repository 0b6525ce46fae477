// The seams that read what the engine keeps for itself: the frame cache's bytes and the video
// sources holding decoders are its own accounts, not counts kept for the tests.
#include "engine/video/ahead/decode_ahead.h"
#include "engine/video/frame_cache.h"
#include "platform/test_seams.h"

namespace platform_test {

std::size_t frameCacheBytes() { return platform_impl::FrameCache::processBytes(); }
long videoSourcesHoldingDecoders() { return platform_impl::DecodeAhead::holdingCount(); }

}  // namespace platform_test
