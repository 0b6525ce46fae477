// OpenFile's failures, each with its status and the thread's last Win32 error, and files that are
// damaged: nothing crashes, and what is readable is delivered.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/platform/clip_decode.h"

namespace platform_testing {
namespace {

namespace fs = std::filesystem;

// Opens missing, unreadable, locked, special and damaged files and checks how the graph refuses or
// plays them. Each test gets a scratch folder of its own, filled with small hand-made files or
// copies of one generated 20-frame clip, so that locks, permissions and damage never touch the
// generated clip itself. Most checks go through one helper that opens a path in a short-lived
// graph and returns the status together with the last error. Descriptor limits, locks and child
// processes outlive a single call, so the order in which they are set up and released matters.
class OpenFileErrorsTest : public PlatformTest {
protected:
    void SetUp() override
    {
        // The process ID and the test name keep tests that run at the same time out of each
        // other's files.
        folder_ = fs::temp_directory_path() / ("halvorn-open-" + std::to_string(getpid()) + "-" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
        options_.video = avigen::Video::Mjpeg;
        options_.frames = 20;
        clip_ = avigen::clipPath(options_);
    }
    void TearDown() override
    {
        // Deleting entries needs write and search rights on the folder, so the owner's rights are
        // put back before the removal.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
        PlatformTest::TearDown();
    }
    // OpenFile's status and the last error right after it.
    std::pair<HRESULT, DWORD> openStatus(const std::string& path)
    {
        // Clears what an earlier call left, so that a stale code cannot pass for this open's.
        SetLastError(0);
        VideoGraph v;
        const HRESULT hr = v.open(path);
        // The pair is built before v is destroyed, so closing the graph cannot change the error
        // that is returned.
        return {hr, GetLastError()};
    }
    std::string copyOfClip(const std::string& name)
    {
        // The name is taken as UTF-8, which the non-ASCII test relies on.
        const fs::path to = folder_ / fs::u8path(name);
        fs::copy_file(clip_, to, fs::copy_options::overwrite_existing);
        return to.string();
    }

    fs::path folder_;
    avigen::ClipOptions options_;
    std::string clip_;
};

TEST_F(OpenFileErrorsTest, EachFailureHasItsStatusAndLastError)
{
    const std::string junk = (folder_ / "junk.avi").string();
    // The temporary stream closes at the end of the statement, so the text is on disk before any
    // open.
    std::ofstream(junk) << "this is not a movie at all";
    const std::string riffOnly = (folder_ / "riff.avi").string();
    // The length is given because the text contains zero bytes. The file has a RIFF/AVI start but
    // stops right after the word LIST, so it is recognised as AVI and then found invalid, unlike
    // the junk file.
    std::ofstream(riffOnly, std::ios::binary).write("RIFF\x10\0\0\0AVI LIST", 16);
    // Not regular files: refused at once (a FIFO without a writer must not be waited on).
    const std::string fifo = (folder_ / "fifo.avi").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (folder_ / "socket.avi").string();
    // A destructor closes the descriptor even when an ASSERT below leaves the test early.
    struct Socket {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ~Socket()
        {
            if (fd >= 0) close(fd);
        }
    } listening;
    ASSERT_GE(listening.fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that the zeroed address keeps a terminating zero after the path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding alone creates the socket's entry in the folder; nobody has to listen on it.
    ASSERT_EQ(bind(listening.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        HRESULT status;
        DWORD lastError;
    } cases[] = {
        {(folder_ / "missing.avi").string(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND},
        {(folder_ / "no-folder" / "x.avi").string(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ERROR_FILE_NOT_FOUND},
        {folder_.string(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED},
        {junk, VFW_E_UNKNOWN_FILE_TYPE, ERROR_INVALID_DATA},
        {riffOnly, VFW_E_INVALID_FILE_FORMAT, ERROR_INVALID_DATA},
        {fifo, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), ERROR_NOT_SUPPORTED},
        {socketPath, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), ERROR_NOT_SUPPORTED},
        {"/dev/zero", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto [status, lastError] = openStatus(c.path);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lastError, c.lastError);
    }
}

// With no descriptor left, an open is refused with its own code and nothing about the file is
// kept; a graph opened before goes on playing on the descriptors it holds.
TEST_F(OpenFileErrorsTest, NoDescriptorLeftIsTooManyOpenFiles)
{
    // Copied before the limit is lowered, since copying needs descriptors itself.
    const std::string path = copyOfClip("many.avi");
    // UBSan's first type check of a call needs a descriptor too: a graph opened, read and closed
    // before the limit lets it see every call the refused open makes, its objects' destruction
    // included.
    {
        VideoGraph warm;
        ASSERT_EQ(warm.open(copyOfClip("warm.avi")), S_OK);
        ASSERT_EQ(warm.nextIndex(), 0);
    }
    VideoGraph before;
    ASSERT_EQ(before.open(copyOfClip("before.avi")), S_OK);
    ASSERT_EQ(before.nextIndex(), 0);
    {
        // Restores the old limit when the block ends, also when an ASSERT inside it returns early;
        // otherwise later tests would inherit it.
        struct DescriptorLimit {
            rlimit saved{};
            DescriptorLimit()
            {
                EXPECT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
                // dup returns the lowest free number. If 0 to 6 are in use it gives 7, and a soft
                // limit of 7 allows only numbers below 7, so no new descriptor can be had while
                // those already open keep working.
                const int lowestFree = dup(0);  // every descriptor below it is in use
                close(lowestFree);
                rlimit none = saved;
                none.rlim_cur = static_cast<rlim_t>(lowestFree);
                EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
            }
            ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved); }
        } limit;
        const auto [status, lastError] = openStatus(path);
        EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES));
        EXPECT_EQ(lastError, ERROR_TOO_MANY_OPEN_FILES);
        // Frame 0 was read before the limit, so play continues at 1.
        for (int n = 1; n < 5; ++n) EXPECT_EQ(before.nextIndex(), n);
        ASSERT_EQ(before.seekFrame(12, before.avgTimePerFrame()), S_OK);
        EXPECT_EQ(before.nextIndex(), 12);
    }
    VideoGraph after;
    // The same path that was just refused opens now, so the refusal left nothing behind.
    ASSERT_EQ(after.open(path), S_OK);
    ASSERT_EQ(after.seekFrame(7, after.avgTimePerFrame()), S_OK);
    EXPECT_EQ(after.nextIndex(), 7);
}

TEST_F(OpenFileErrorsTest, NoPermissionIsAccessDenied)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
    const std::string path = copyOfClip("locked-out.avi");
    // Only the file loses its rights; the folder keeps its own, so the path is still found and the
    // refusal concerns the file.
    fs::permissions(path, fs::perms::none);
    const auto [status, lastError] = openStatus(path);
    EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_EQ(lastError, ERROR_ACCESS_DENIED);
}

TEST_F(OpenFileErrorsTest, AnExclusiveLockIsASharingViolation)
{
    const std::string path = copyOfClip("held.avi");
    {
        // Another open file description of this process.
        const int fd = open(path.c_str(), O_RDONLY);
        // flock belongs to the open file description, not the process, so a second open in this
        // same process conflicts with it.
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        const auto [status, lastError] = openStatus(path);
        EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(lastError, ERROR_SHARING_VIOLATION);
        // Closing releases the lock. Were it kept, the child below would block in flock and the
        // parent would wait for its byte.
        close(fd);
    }
    {
        // A child process holds the lock until told to go.
        int ready[2], go[2];
        // One pipe tells the parent that the lock is held, the other tells the child to finish.
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path.c_str(), O_RDONLY);
            char c = flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &c, 1);
            (void)!read(go[0], &c, 1);
            // Leaves without running destructors or exit handlers, which belong to the parent's
            // copy of the test.
            _exit(0);
        }
        char c = 0;
        // Blocks until the child has tried the lock, so the open below cannot run ahead of it.
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        ASSERT_EQ(c, 'y');
        const auto [status, lastError] = openStatus(path);
        EXPECT_EQ(status, HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(lastError, ERROR_SHARING_VIOLATION);
        (void)!write(go[1], "x", 1);
        // The child's lock ends when it exits, so the parent must wait for that before the last
        // open.
        waitpid(child, nullptr, 0);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    }
    // Once the lock is gone, the file opens.
    EXPECT_EQ(openStatus(path).first, S_OK);
}

TEST_F(OpenFileErrorsTest, NonAsciiPathsOpen)
{
    VideoGraph v;
    // The name mixes spaces with characters of two, three and four UTF-8 bytes.
    ASSERT_EQ(v.open(copyOfClip("clip \u00e9t\u00e9 \u65e5\u672c \U0001F3AC.avi")), S_OK);
    EXPECT_EQ(v.nextIndex(), 0);
}

TEST_F(OpenFileErrorsTest, DamagedFilesFailCleanlyOrDeliverWhatIsReadable)
{
    const auto bytes = fs::file_size(clip_);
    const std::string truncated = copyOfClip("truncated.avi");
    fs::resize_file(truncated, bytes * 6 / 10);
    const std::string corrupt = copyOfClip("corrupt.avi");
    {
        // Opening for both reading and writing keeps the contents; an output-only stream would
        // empty the file.
        std::fstream f(corrupt, std::ios::in | std::ios::out | std::ios::binary);
        for (std::uint64_t at : {bytes * 5 / 10, bytes * 7 / 10, bytes * 9 / 10}) {
            f.seekp(static_cast<std::streamoff>(at));
            f.write("\xFF\xD8\x00\x13\x37", 5);
        }
    }
    for (const std::string& path : {truncated, corrupt}) {
        SCOPED_TRACE(path);
        VideoGraph v;
        const HRESULT opened = v.open(path);
        // Refusing a damaged file outright is an accepted result; the checks below apply to one
        // that opens.
        if (FAILED(opened)) continue;
        int good = 0;
        // Two calls more than the 20 frames, so reading past the end is tried as well.
        for (int i = 0; i < options_.frames + 2; ++i) {
            HRESULT hr = S_OK;
            const int shown = v.nextIndex(&hr);
            EXPECT_TRUE(hr == S_OK || hr == MS_S_ENDOFSTREAM || FAILED(hr));
            // Counts a frame only when it appears at its own position, so a skipped or repeated
            // one does not count.
            if (hr == S_OK && shown == i) ++good;
        }
        EXPECT_GT(good, 0);
        // Seeks must be accepted in both directions after errors or the end, even to frames that
        // may be unreadable, so only the seek's status is checked.
        for (int target : {15, 3, 19, 0}) EXPECT_EQ(v.seekFrame(target, v.avgTimePerFrame()), S_OK);
    }
}

}  // namespace
}  // namespace platform_testing
