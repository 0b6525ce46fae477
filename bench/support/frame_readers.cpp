/*
 * Implements two frame readers with the same open, frame and close steps, plus a reading of the
 * process's resident memory. One reader sends requests to the plug-in and has it draw into a host
 * raster; the other indexes the file with FFMS2 and copies each decoded picture into its own
 * buffer. In both, open must succeed before frame is called, and it first closes whatever the
 * reader held.
 */
#include "bench/support/frame_readers.h"

#include <ffms.h>

extern "C" {
#include <libavutil/imgutils.h>
}
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hostapp/runtime/runtime.h"

namespace bench {

bool HalvornReader::open(const std::string& path)
{
    close();
    session_ = std::make_unique<halvorn_test::PluginSession>(path);
    halvorn::FileInfoRecord info{};
    if (session_->openResult != halvorn::resNoError || session_->info(info) != halvorn::resNoError) return false;
    const RECT bounds{0, 0, info.frameWidth, info.frameHeight};
    // The raster takes its size from the file's information, so selGetInfo has to come first.
    raster_ = halvorn::host::hostParams()->funcs->rasterFuncs->rasterNew(&bounds);
    if (raster_ == nullptr) return false;
    // The request is filled once here and kept; frame() changes only its time.
    request_ = {};
    request_.destWidth = info.frameWidth;
    request_.destHeight = info.frameHeight;
    request_.destRaster = raster_;
    scale_ = info.scale;
    return true;
}

bool HalvornReader::frame(int n)
{
    // Times count in units of the reported scale: with a scale of 1001, frame 3 is at 3003.
    request_.frameTime = n * scale_;
    return xImportEntry(halvorn::selGetFrame, halvorn::host::hostParams(),
                        reinterpret_cast<std::intptr_t>(session_->handle()),
                        reinterpret_cast<std::intptr_t>(&request_)) == halvorn::resNoError;
}

// Clearing both members makes a second call harmless, which matters because open() and the
// destructor call this too.
void HalvornReader::close()
{
    if (raster_ != nullptr) halvorn::host::hostParams()->funcs->rasterFuncs->rasterDispose(raster_);
    raster_ = nullptr;
    session_.reset();
}

namespace {

// info points into this object's own text buffer, so a copy would still write to the original's.
// text is declared first and is therefore initialised before info uses it.
struct ErrorText {
    char text[1024] = {};
    FFMS_ErrorInfo info{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof text, text};
};

struct IndexDeleter {
    void operator()(FFMS_Index* index) const { FFMS_DestroyIndex(index); }
};

}  // namespace

bool Ffms2Reader::open(const std::string& path)
{
    close();
    // A static local runs this once per process, before the first indexer is made, however many
    // readers there are.
    static const bool initialised = [] {
        FFMS_Init(0, 0);
        FFMS_SetLogLevel(FFMS_LOG_QUIET);
        return true;
    }();
    (void)initialised;
    ErrorText error;
    FFMS_Indexer* indexer = FFMS_CreateIndexer(path.c_str(), &error.info);
    if (indexer == nullptr) return false;
    // FFMS_DoIndexing2 frees the indexer whether it succeeds or not, so only the index needs an
    // owner. That owner releases it on each return path.
    const std::unique_ptr<FFMS_Index, IndexDeleter> index(FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info));
    if (!index) return false;
    const int track = FFMS_GetFirstTrackOfType(index.get(), FFMS_TYPE_VIDEO, &error.info);
    if (track < 0) return false;
    source_ = FFMS_CreateVideoSource(path.c_str(), track, index.get(), threads_, FFMS_SEEK_NORMAL, &error.info);
    if (source_ == nullptr) return false;
    return true;
}

bool Ffms2Reader::frame(int n)
{
    ErrorText error;
    const FFMS_Frame* picture = FFMS_GetFrame(source_, n, &error.info);
    if (picture == nullptr) return false;
    const auto format = static_cast<AVPixelFormat>(picture->ConvertedPixelFormat);
    // Alignment 1 packs the rows without padding: a 1920x1080 yuv420p picture takes 3110400 bytes.
    // The buffer keeps its storage between frames of equal size.
    const int size = av_image_get_buffer_size(format, picture->EncodedWidth, picture->EncodedHeight, 1);
    if (size < 0) return false;
    copy_.resize(static_cast<std::size_t>(size));
    return av_image_copy_to_buffer(copy_.data(), size, picture->Data, picture->Linesize, format,
                                   picture->EncodedWidth, picture->EncodedHeight, 1) >= 0;
}

void Ffms2Reader::close()
{
    if (source_ != nullptr) FFMS_DestroyVideoSource(source_);
    source_ = nullptr;
}

std::int64_t residentBytes()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return -1;
    // The second field is the resident set in pages, hence the multiplication: 25600 pages of 4096
    // bytes are 100 MB. The first is read only to get past it.
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? std::int64_t(resident) * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace bench
