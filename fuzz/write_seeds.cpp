// halvorn-fuzz-seeds DIR: writes the fuzzers' seed corpus into DIR, the regular files of the
// corrupt-file corpus (the directory and missing-path cases have no bytes to seed with), and a
// short MJPEG clip with ADTS-framed AAC, as the ffmpeg command copies an .aac file into AVI (the
// only way into the ADTS header reader; skipped with a note where the command is missing).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <exception>
#include <filesystem>

#include "tests/support/corrupt_corpus.h"

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    try {
        const fs::path out = argv[1];
        const fs::path work = out / "corpus.tmp";
        fs::create_directories(out);
        int written = 0;
        for (const corrupt::Case& c : corrupt::writeCorpus(work.string())) {
            if (!fs::is_regular_file(c.path)) continue;
            fs::copy_file(c.path, out / ("seed-" + std::to_string(written++) + ".avi"),
                          fs::copy_options::overwrite_existing);
        }
        const fs::path adts = work / "adts";
        const std::string command =
            "ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.5 -c:a aac -f adts '" +
            adts.string() + ".aac' && ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=32x24:rate=10 -i '" +
            adts.string() + ".aac' -t 0.5 -c:v mjpeg -c:a copy '" + adts.string() + ".avi'";
        if (std::system(command.c_str()) == 0)
            fs::copy_file(adts.string() + ".avi", out / ("seed-" + std::to_string(written++) + "-adts.avi"),
                          fs::copy_options::overwrite_existing);
        else
            std::fprintf(stderr, "halvorn-fuzz-seeds: no ADTS seed (the ffmpeg command failed)\n");
        fs::remove_all(work);
        std::printf("%d seeds in %s\n", written, out.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halvorn-fuzz-seeds: %s\n", error.what());
        return 1;
    }
}
