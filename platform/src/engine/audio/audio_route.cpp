/*
 * Decides whether a stream's packets are delivered as they are or decoded to 16-bit PCM, and fills
 * in the format and frame size to match. The codec id alone picks the way. For pass-through, a
 * format is built from the codec parameters and then replaced by the file's own if the two agree
 * on channels and rate.
 */
#include "engine/audio/audio_route.h"

#include "engine/audio/wave_format_file.h"

namespace platform_impl {
namespace {

// Codecs whose packets are the samples themselves.
bool isPassThroughPcm(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return false;
    }
}

WAVEFORMATEX pcmFormat(WORD tag, int channels, int rate, int bits)
{
    WAVEFORMATEX f{};
    f.wFormatTag = tag;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    // Stereo at 24 bits gives 2 x 24 / 8 = 6 bytes a frame, and at 48000 Hz the next line makes
    // that 288000 bytes a second.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.cbSize = 0;
    return f;
}

}  // namespace

AudioRoute chooseAudioRoute(const std::string& utf8Path, int stream, const AVCodecParameters& par)
{
    AudioRoute route;
    const int channels = par.ch_layout.nb_channels;
    if (!isPassThroughPcm(par.codec_id)) {
        route.format = pcmFormat(WAVE_FORMAT_PCM, channels, par.sample_rate, 16);
        route.frameBytes = route.format.nBlockAlign;
        return route;
    }
    route.passThrough = true;
    const int bits = av_get_bits_per_sample(par.codec_id);
    route.frameBytes = static_cast<std::uint32_t>(channels * bits / 8);
    const WORD tag =
        par.codec_id == AV_CODEC_ID_PCM_F32LE || par.codec_id == AV_CODEC_ID_PCM_F64LE ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    route.format = pcmFormat(tag, channels, par.sample_rate, bits);
    WAVEFORMATEX fromFile{};
    // The rates must agree because AudioSource converts between time and frames with the format's
    // rate, while the pass-through reader is opened with the stream's.
    if (readWaveFormat(utf8Path, stream, fromFile) && fromFile.nChannels == channels &&
        static_cast<int>(fromFile.nSamplesPerSec) == par.sample_rate) {
        if (fromFile.wFormatTag != WAVE_FORMAT_EXTENSIBLE) fromFile.cbSize = 0;
        route.format = fromFile;
    }
    return route;
}

}  // namespace platform_impl
