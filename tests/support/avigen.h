// avigen: writes small AVI clips with known content through libavformat/libavcodec, for the tests,
// the benchmarks and scripts/demo.
//
// Every video frame n shows n in large blocks that survive lossy compression (framePicture), so a
// decoded picture tells its own index (readFrameIndex). The audio of every channel is a known signal
// (audioSignal), quantised by rounding to the stream's sample type.
//
// Layout of a picture (BGR24, top-down): the top quarter is a marker of four colour blocks (red,
// green, blue, white); below it two rows of eleven bands, each white (1) or black (0): ten bits of n
// and an odd-parity band. Row 1 holds bits 0-9, row 2 bits 10-19, so indices up to 2^20 - 1 are
// readable. Widths below 44 or heights below 16 give pictures that readFrameIndex refuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avigen {

enum class Video { None, RawBgr24, Mjpeg, DvNtsc, DvPal, Ffv1, Mpeg4, Mpeg4Packed, H264 };
// Mp3 is constant bit rate, Mp3Vbr variable (LAME's quality 4); both are indexed one frame a chunk with
// dwSampleSize 0, as are Aac, Ac3 and Mp2 (the native encoders; AC-3 takes 32, 44.1 and 48 kHz only,
// MP2 those and 16, 22.05 and 24 kHz).
enum class Audio { None, PcmU8, PcmS16, PcmS24, PcmS32, PcmF32, PcmF64, AdpcmMs, AdpcmIma, Mp3, Mp3Vbr, Aac, Ac3, Mp2 };

struct ClipOptions {
    Video video = Video::RawBgr24;
    int width = 160, height = 120;      // DV forces 720x480 (NTSC, 30000/1001) or 720x576 (PAL, 25)
    int rateNum = 25, rateDen = 1;      // frames per second = rateNum / rateDen (stream time base den/num)
    int frames = 50;
    int gop = 12;                       // keyframe interval for inter codecs (FFV1, MPEG-4, H.264)
    int bFrames = 2;                    // MPEG-4 / H.264
    bool openGop = false;               // H.264 only: x264 open GOPs
    bool bt709 = false;                 // YUV codecs: BT.709 matrix, and the stream tagged so
    std::vector<int> droppedFrames;     // frame indices written as empty (zero-length) chunks; not 0
    bool bottomUp = false;              // RawBgr24 only: positive biHeight (rows stored bottom-up)
    // A DV clip is type 2: without an audio choice it gets PCM s16 48 kHz stereo.
    Audio audio = Audio::None;
    int sampleRate = 48000;
    int channels = 2;                   // 1 to 8 (ADPCM, MP3 and MP2: 1 or 2)
    double audioSeconds = -1;           // -1: as long as the video; 2 s for an audio-only clip
    // PCM and float audio: a plain WAVEFORMATEX (tag 1 or 3, cbSize 0) where the muxer would write
    // WAVE_FORMAT_EXTENSIBLE (more than two channels or more than 16 bits), as older tools write them.
    bool plainWaveFormat = false;

    // Layouts other writers make, written by re-chunking the muxer's file (the audio stream only; the
    // video chunks keep their order and flags). All off: the muxer's own layout.
    // Audio in chunks of this many seconds (1: one chunk a second, which for 16-bit stereo is larger
    // than the importer's 32768-byte window). Compressed audio is then indexed by bytes
    // (dwSampleSize 1, nBlockAlign 1, dwRate the byte rate), as VirtualDub-era tools write AC-3.
    double audioChunkSeconds = 0;
    // The audio starts this many bytes into its first frame (a stream cut mid-frame): the first chunk
    // holds the tail of a frame. For compressed audio only.
    int audioCutBytes = 0;
    // Audio chunks stand this far ahead of their time in movi (a preload; 0.5: the first half second
    // of audio before the first picture; a value beyond the clip: all the audio before the video).
    double audioLeadSeconds = 0;
    // The audio's idx1 entries carry flags 0 (no keyframe flag), as GStreamer's avimux writes them.
    bool audioIndexUnflagged = false;
    // The audio strh's dwStart (in its dwScale units), as MEncoder writes 2 for an audio delay.
    int audioStart = 0;
    // The audio's last chunk this many bytes shorter: a stream that ends mid-block, as writers that
    // do not pad the last ADPCM block leave it. For compressed audio only.
    int audioTrimBytes = 0;
    bool rechunked() const;             // whether any of the layouts above is asked for

    std::string key() const;            // a stable text naming these options (for caching)
};

// The sizes and rate a clip really gets (DV forces its own).
struct ClipGeometry {
    int width, height, rateNum, rateDen;
};
ClipGeometry geometry(const ClipOptions& options);

// Sample frames of audio the clip's encoder is fed (before any codec padding).
std::int64_t audioFrames(const ClipOptions& options);

// Writes the clip. "" on success, else a message naming the failing step. Never throws.
std::string writeClip(const std::string& path, const ClipOptions& options);

// A cached clip with these options in $HALVORN_TEST_DATA (fallback: a folder under /tmp), made once
// and shared between test processes (written to a temporary name, then renamed). Throws
// std::runtime_error on failure.
std::string clipPath(const ClipOptions& options);
// The same cache for any generated file: the file named by key (".avi" added), made by write(path)
// once ("" on success, else the error). Throws std::runtime_error on failure.
std::string cachedFile(const std::string& key, const std::function<std::string(const std::string&)>& write);

// Frame n's picture: BGR24, top-down rows, no padding.
std::vector<std::uint8_t> framePicture(int n, int width, int height);
// The index shown by a decoded picture (bytesPerPixel 3 = BGR, 4 = BGRA; stride may be negative for
// a bottom-up buffer whose pixels points at the top row), or -1 when unreadable.
int readFrameIndex(const std::uint8_t* pixels, int width, int height, std::ptrdiff_t stride, int bytesPerPixel);

// The known audio signal: a different sine per channel plus a slow ramp, in [-1, 1).
double audioSignal(int channel, std::int64_t frame, int sampleRate);

// Files no option above makes, each "" on success or the error (for cachedFile):
// 24 frames of 64 x 48, 8 bits a pixel (bottom-up BI_RGB) whose pixels show every colour-table
// entry, with a palette-change chunk before every frame after the first: parts of the table of
// varying first entry and count, the whole table before frame 12. Indexed, the changes not.
std::string writePartialPaletteClip(const std::string& path);
// Audio only, 16-bit stereo PCM at 44.1 kHz for 3.97 s, whose stream header's dwLength is the
// number of audio chunks rather than of sample frames, as one widely used muxer writes it.
std::string writeChunkCountedPcmClip(const std::string& path);
// Audio only, 16-bit stereo PCM at 44.1 kHz for 1 s (44 100 sample frames), cut before its idx1,
// whose stream header's dwLength is one frame short, as GStreamer's avimux writes it.
std::string writeUnindexedShortPcmClip(const std::string& path);

// Parsing and naming used by the halvorn-avigen command ("raw", "mjpeg", ...; "u8", "s16", ...).
// false for an unknown name.
bool parseVideo(const std::string& name, Video& out);
bool parseAudio(const std::string& name, Audio& out);
const char* videoName(Video video);
const char* audioName(Audio audio);

// The chunks of the movi list in file order (for checking that dropped frames are empty chunks).
struct Chunk {
    std::string id;  // e.g. "00dc", "01wb"
    std::uint32_t size;
};
// Throws std::runtime_error when the file is not a readable AVI.
std::vector<Chunk> moviChunks(const std::string& path);

namespace detail {
// Makes the raw video stream's biHeight positive (the rows were written bottom-up). "" or the error.
std::string setRawBottomUp(const std::string& path, int height);
// Sets the audio stream header's dwLength in place.
std::string setAudioLength(const std::string& path, std::uint32_t length);
// Rewrites the audio stream's WAVE_FORMAT_EXTENSIBLE format chunk into a plain tag in place.
std::string setPlainWaveFormat(const std::string& path);
// Rewrites the file (one RIFF AVI with idx1, as the muxer writes a small clip) with the audio laid
// out as the re-chunking fields of options ask. "" or the error.
std::string rechunkAudio(const std::string& path, const ClipOptions& options);
}  // namespace detail

}  // namespace avigen
