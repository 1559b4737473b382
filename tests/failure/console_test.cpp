#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/console.h"

namespace meridor::testing {
namespace {

// Which of descriptors 0, 1 and 2 are closed when the run starts: bit n for descriptor n.
class StandardStreams : public ::testing::TestWithParam<unsigned> { };

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

bool is_null_device(int fd)
{
    struct stat of_fd, of_null;
    return ::fstat(fd, &of_fd) == 0 && ::stat("/dev/null", &of_null) == 0 && S_ISCHR(of_fd.st_mode) && of_fd.st_rdev == of_null.st_rdev;
}

// The checks run in a child of the test, whose descriptors they may close; its exit status
// names the first check that failed.
int closed_then_bound(unsigned closed)
{
    struct stat before[3];
    for (int fd = 0; fd < 3; ++fd) {
        if (closed & (1u << fd))
            ::close(fd);
        else if (::fstat(fd, &before[fd]) != 0)
            return 10;
    }
    meridor::bind_standard_streams();
    for (int fd = 0; fd < 3; ++fd) {
        if (!is_open(fd))
            return 20 + fd;
        struct stat now;
        ::fstat(fd, &now);
        if (closed & (1u << fd) ? !is_null_device(fd) : now.st_ino != before[fd].st_ino || now.st_dev != before[fd].st_dev)
            return 30 + fd;
    }
    int file = ::open("/dev/null", O_RDONLY); // The log's place: never a standard stream's.
    if (file < 3)
        return 40;
    ::close(file);
    meridor::bind_standard_streams(); // Nothing is closed now: nothing more is bound.
    meridor::release_standard_streams();
    for (int fd = 0; fd < 3; ++fd)
        if (is_open(fd) == bool(closed & (1u << fd)))
            return 50 + fd;
    return 0;
}

TEST_P(StandardStreams, ClosedOnesAreBoundToTheNullDeviceAndReleased)
{
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(closed_then_bound(GetParam()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check (see closed_then_bound)";
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardStreams, ::testing::Range(0u, 8u));

} // namespace
} // namespace meridor::testing
