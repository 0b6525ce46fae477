// Names of the options, the cache key, and the shared clip cache.
#include "tests/support/avigen.h"

#include <cstdio>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace avigen {
namespace {

// Bump when the content or the encoding changes, so that stale cached clips are not reused.
constexpr const char* kGeneratorVersion = "g1";

// These texts go into the cache keys as well as the command's parsing, so changing one gives the
// clips of that codec new file names, and two rows with the same text would share clips.
const std::pair<Video, const char*> kVideoNames[] = {
    {Video::None, "none"},   {Video::RawBgr24, "raw"}, {Video::Mjpeg, "mjpeg"},
    {Video::DvNtsc, "dv-ntsc"}, {Video::DvPal, "dv-pal"}, {Video::Ffv1, "ffv1"},
    {Video::Mpeg4, "mpeg4"}, {Video::Mpeg4Packed, "mpeg4-packed"}, {Video::H264, "h264"},
};
const std::pair<Audio, const char*> kAudioNames[] = {
    {Audio::None, "none"}, {Audio::PcmU8, "u8"},   {Audio::PcmS16, "s16"},     {Audio::PcmS24, "s24"},
    {Audio::PcmS32, "s32"}, {Audio::PcmF32, "f32"}, {Audio::PcmF64, "f64"},     {Audio::AdpcmMs, "adpcm"},
    {Audio::AdpcmIma, "ima"}, {Audio::Mp3, "mp3"},     {Audio::Mp3Vbr, "mp3-vbr"}, {Audio::Aac, "aac"},
    {Audio::Ac3, "ac3"},     {Audio::Mp2, "mp2"},
};

// Matches the whole name, case included, and leaves out as it was when nothing matches.
template <typename E, std::size_t N>
bool parse(const std::pair<E, const char*> (&table)[N], const std::string& name, E& out) {
    for (const auto& [value, text] : table)
        if (name == text) {
            out = value;
            return true;
        }
    return false;
}

// A value without a row gives "?", so two such values could not be told apart in a cache key.
template <typename E, std::size_t N>
const char* nameOf(const std::pair<E, const char*> (&table)[N], E value) {
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return "?";
}

// 64-bit FNV-1a; the product wraps modulo 2^64. Reading the text as unsigned char keeps bytes
// above 127 from being sign-extended into the high bits.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

// An empty variable counts as unset. The user id in the fallback keeps users of one machine out of
// each other's folders.
std::filesystem::path cacheFolder() {
    if (const char* dir = std::getenv("HALVORN_TEST_DATA"); dir != nullptr && *dir != '\0') return dir;
    return std::filesystem::temp_directory_path() / ("halvorn-testdata-" + std::to_string(getuid()));
}

}  // namespace

bool parseVideo(const std::string& name, Video& out) { return parse(kVideoNames, name, out); }
bool parseAudio(const std::string& name, Audio& out) { return parse(kAudioNames, name, out); }
const char* videoName(Video video) { return nameOf(kVideoNames, video); }
const char* audioName(Audio audio) { return nameOf(kAudioNames, audio); }

// An option that changes the file's bytes has to show here, or cachedFile returns a clip made with
// another setting. The defaults give "g1_v-raw_160x120_r25-1_f50_g12_b2_a-none".
std::string ClipOptions::key() const {
    std::string k = std::string(kGeneratorVersion) + "_v-" + videoName(video);
    if (video != Video::None) {
        // Uses the sizes the clip really gets, so DV clips that differ only in the ignored width
        // or height share one file.
        const ClipGeometry g = geometry(*this);
        k += "_" + std::to_string(g.width) + "x" + std::to_string(g.height) + "_r" + std::to_string(g.rateNum) + "-" +
             std::to_string(g.rateDen) + "_f" + std::to_string(frames) + "_g" + std::to_string(gop) + "_b" +
             std::to_string(bFrames);
        if (openGop) k += "_open";
        if (bt709) k += "_709";
        if (bottomUp) k += "_up";
        if (!droppedFrames.empty()) {
            k += "_d";
            // Written in the caller's order: {3, 5} gives "_d.3.5" and {5, 3} another key.
            for (int d : droppedFrames) k += "." + std::to_string(d);
        }
    }
    k += "_a-" + std::string(audioName(audio));
    if (audio != Audio::None) k += "_" + std::to_string(sampleRate) + "_c" + std::to_string(channels);
    if (audio != Audio::None && plainWaveFormat) k += "_plain";
    if (audio != Audio::None && rechunked()) {
        char layout[96];
        std::snprintf(layout, sizeof layout, "_ck%g_cut%d_lead%g_%s_st%d", audioChunkSeconds, audioCutBytes,
                      audioLeadSeconds, audioIndexUnflagged ? "nokey" : "key", audioStart);
        k += layout;
        if (audioTrimBytes > 0) k += "_trim" + std::to_string(audioTrimBytes);
    }
    // The frame count stands for audioSeconds. DV is named here because it gets sound even with
    // Audio::None.
    if (audio != Audio::None || video == Video::DvNtsc || video == Video::DvPal)
        k += "_s" + std::to_string(audioFrames(*this));
    return k;
}

// The lock is held while write runs, so a second thread asking for the same key waits and then
// finds the file. write must not call cachedFile or clipPath itself: the mutex is not recursive.
std::string cachedFile(const std::string& key, const std::function<std::string(const std::string&)>& write) {
    static std::mutex mutex;
    static std::atomic<unsigned> counter{0};
    const std::lock_guard lock(mutex);

    std::string name = key;
    // Keeps the name within usual file-name limits: 100 characters, "_h" and at most 20 digits.
    // The hash covers the whole key, so keys that differ only after the cut still get different
    // names.
    if (name.size() > 160) name = name.substr(0, 100) + "_h" + std::to_string(fnv1a(name));
    const std::filesystem::path folder = cacheFolder();
    const std::filesystem::path path = folder / (name + ".avi");
    std::error_code ec;
    // An existing file is returned by name alone, its content unread.
    if (std::filesystem::exists(path, ec)) return path.string();

    std::filesystem::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
    // Another process may make the same clip at the same time: each writes its own temporary file and
    // the renames replace one complete file by an identical one.
    const std::filesystem::path temporary =
        folder / (name + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".avi");
    if (const std::string error = write(temporary.string()); !error.empty()) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("cannot make " + path.string() + ": " + error);
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // Taken first, because remove overwrites ec.
        const std::string message = ec.message();
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("cannot rename into " + path.string() + ": " + message);
    }
    return path.string();
}

std::string clipPath(const ClipOptions& options) {
    return cachedFile(options.key(), [&options](const std::string& path) { return writeClip(path, options); });
}

}  // namespace avigen
