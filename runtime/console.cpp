#include "runtime/console.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace meridor {

namespace {

constexpr char const* stand_in = "/dev/null";

// Bit n set: descriptor n was bound here and is to be released.
std::atomic<unsigned> bound_streams { 0 };

bool is_closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

} // namespace

void bind_standard_streams()
{
    // In increasing order, so an open always takes the lowest closed number: the one wanted.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!is_closed(fd))
            continue;
        int opened;
        do
            opened = ::open(stand_in, O_RDWR);
        while (opened < 0 && errno == EINTR);
        if (opened < 0)
            continue; // Nothing harmless to bind: the descriptor stays closed.
        if (opened != fd) {
            int const moved = ::dup2(opened, fd);
            ::close(opened);
            if (moved != fd)
                continue;
        }
        bound_streams.fetch_or(1u << fd);
    }
}

void release_standard_streams()
{
    unsigned const bound = bound_streams.exchange(0);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (bound & (1u << fd))
            ::close(fd);
}

} // namespace meridor
