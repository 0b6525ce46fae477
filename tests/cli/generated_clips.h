// Small AVI files made with the ffmpeg command for the halvorn-host tests, in a scratch folder
// that lives as long as the object.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvorn::cli::testing {

inline bool ffmpeg(const std::string& arguments)
{
    return std::system(("ffmpeg -v error -nostdin -y " + arguments).c_str()) == 0;
}

struct GeneratedClips {
    std::filesystem::path dir;
    std::string clip;       // uncompressed BGR video 64x48 at 25 fps, 40 frames, and s16 stereo at 48 kHz
    std::string audioOnly;  // u8 mono at 8 kHz, 0.5 s
    bool made = false;

    explicit GeneratedClips(const std::string& folder)
        : dir(std::filesystem::path(::testing::TempDir()) / (folder + "_" + std::to_string(getpid()))),
          clip((dir / "clip.avi").string()),
          audioOnly((dir / "u8.avi").string())
    {
        std::filesystem::create_directories(dir);
        made = ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 "
                      "-t 1.6 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le '" + clip + "'") &&
               ffmpeg("-f lavfi -i sine=sample_rate=8000 -t 0.5 -c:a pcm_u8 '" + audioOnly + "'");
    }
    ~GeneratedClips()
    {
        std::error_code error;
        std::filesystem::remove_all(dir, error);
    }
    GeneratedClips(const GeneratedClips&) = delete;
    GeneratedClips& operator=(const GeneratedClips&) = delete;
};

}  // namespace halvorn::cli::testing
