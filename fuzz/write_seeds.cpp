// halvorn-fuzz-seeds DIR: writes the fuzzers' seed corpus into DIR, the regular files of the
// corrupt-file corpus (the directory and missing-path cases have no bytes to seed with).
#include <cstdio>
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
        fs::remove_all(work);
        std::printf("%d seeds in %s\n", written, out.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "halvorn-fuzz-seeds: %s\n", error.what());
        return 1;
    }
}
