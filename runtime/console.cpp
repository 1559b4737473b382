#include "runtime/console.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>

namespace meridor {

namespace {

constexpr char const* stand_in = "/dev/null";

// Bit n set: descriptor n was bound here and is to be released.
std::atomic<unsigned> bound_streams { 0 };

// Bit n set: descriptor n is closed. One call asks about all three.
unsigned closed_streams()
{
    pollfd streams[3] = { { STDIN_FILENO, 0, 0 }, { STDOUT_FILENO, 0, 0 }, { STDERR_FILENO, 0, 0 } };
    int answered;
    do
        answered = ::poll(streams, 3, 0);
    while (answered < 0 && errno == EINTR);
    unsigned closed = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        bool const is_closed = answered < 0 ? ::fcntl(fd, F_GETFD) == -1 && errno == EBADF : (streams[fd].revents & POLLNVAL) != 0;
        if (is_closed)
            closed |= 1u << fd;
    }
    return closed;
}

} // namespace

void bind_standard_streams()
{
    unsigned const closed = closed_streams();
    // In increasing order, so an open always takes the lowest closed number: the one wanted.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (!(closed & (1u << fd)))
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
