// Graphs of the same files opened, read and closed on many threads at once share what is learned
// about each file, and each still delivers its own frames and samples; the file's readers open
// under the same lock as its holding and letting go.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/src/engine/audio/audio_facts.h"
#include "platform/src/engine/file/file_facts.h"
#include "tests/platform/graph_fixture.h"

namespace platform_testing {
namespace {

namespace fs = std::filesystem;

// Puts several threads on the same files at once and checks both what they read and how often the
// frame tables were built. The first test works on two private copies: it reads the expected audio
// on one thread, then lets eight threads open, seek and read graphs, adding failures to an atomic
// counter that is checked after the join. The second works on a FileFacts directly, with one
// thread letting go and holding in a loop while the main thread opens readers.
class FileFactsThreadsTest : public PlatformTest {};

TEST_F(FileFactsThreadsTest, GraphsOfTheSameFilesOnManyThreadsLearnEachFileOnce)
{
    const fs::path folder = fs::temp_directory_path() / ("halvorn-facts-threads-" + std::to_string(getpid()));
    fs::create_directories(folder);
    avigen::ClipOptions mpeg4;
    mpeg4.video = avigen::Video::Mpeg4;
    mpeg4.audio = avigen::Audio::Mp3;
    mpeg4.frames = 30;
    avigen::ClipOptions mjpeg = mpeg4;
    mjpeg.video = avigen::Video::Mjpeg;
    mjpeg.audio = avigen::Audio::PcmS16;
    std::string paths[2];
    std::size_t audioBytes[2] = {};
    for (int i = 0; i < 2; ++i) {
        paths[i] = (folder / ("clip" + std::to_string(i) + ".avi")).string();
        fs::copy_file(avigen::clipPath(i == 0 ? mpeg4 : mjpeg), paths[i], fs::copy_options::overwrite_existing);
    }
    // Taken before the reference audio is read, so a table built by those graphs would count as
    // well.
    const long tablesBefore = platform_test::frameTableBuildCount();
    {
        // The expected audio, read once on this thread.
        for (int i = 0; i < 2; ++i) {
            AudioGraph a;
            ASSERT_EQ(a.open(paths[i]), S_OK);
            std::vector<std::uint8_t> samples;
            ASSERT_EQ(a.readToEnd(samples), MS_S_ENDOFSTREAM);
            audioBytes[i] = samples.size();
        }
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // Alternates the files across threads and rounds: thread 3 takes file 1, then 0,
                // then 1, so both files are in use by different threads.
                const int file = (t + round) % 2;
                VideoGraph v;
                AudioGraph a;
                if (v.open(paths[file]) != S_OK || a.open(paths[file]) != S_OK) {
                    ++wrong;
                    continue;
                }
                // Jumps back, forward to the last of the 30 frames, and back to the first. A
                // failed seek isn't checked itself but shows as a wrong index.
                for (int target : {7, 3, 29, 0}) {
                    v.seekFrame(target, v.avgTimePerFrame());
                    if (v.nextIndex() != target) ++wrong;
                }
                std::vector<std::uint8_t> samples;
                if (a.readToEnd(samples) != MS_S_ENDOFSTREAM || samples.size() != audioBytes[file]) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // One table for each of the two files, although the threads go through 24 rounds of opening.
    EXPECT_EQ(platform_test::frameTableBuildCount() - tablesBefore, 2);
    fs::remove_all(folder);
}

TEST_F(FileFactsThreadsTest, ReadersOpenWhileAnotherThreadHoldsAndLetsGoOfTheFile)
{
    avigen::ClipOptions clip;
    clip.audio = avigen::Audio::PcmS16;
    clip.frames = 5;
    const std::string path = avigen::clipPath(clip);
    platform_impl::FileIdentity identity;
    ASSERT_TRUE(platform_impl::identifyFile(path, identity));
    platform_impl::FileFacts facts(path, &identity);
    // The file is held before the thread starts, so each idle() there lets go of an existing hold
    // and the loop ends with the file held again.
    facts.hold();
    const platform_impl::AudioFacts* audio = nullptr;
    ASSERT_EQ(platform_impl::audioFacts(facts, audio), S_OK);
    std::atomic<bool> done{false};
    std::thread holder([&] {
        while (!done.load()) {
            facts.idle();
            facts.hold();
        }
    });
    // Failures are counted rather than asserted, because leaving the test early would destroy a
    // joinable thread and terminate the program.
    int failed = 0;
    for (int i = 0; i < 40; ++i) {
        // Both readers are local to the round, so they are given up before the next one asks
        // again.
        platform_impl::FormatContextPtr reader;
        if (facts.audioReader(audio->stream, reader) != S_OK) ++failed;
        platform_impl::DemuxerLease video;
        if (facts.videoReader(video) != S_OK) ++failed;
    }
    done = true;
    holder.join();
    EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace platform_testing
