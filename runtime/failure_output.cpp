#include "runtime/failure_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/failure_path.h"
#include "runtime/probe.h"

namespace meridor {

namespace {

// How long a destination that would block may go without taking a byte before it is given up.
constexpr std::int64_t stall_limit_ms = 500;

std::int64_t now_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}


// Appends `text` to a line being built in a fixed buffer, dropping what does not fit.
void append(char* line, std::size_t capacity, std::size_t& size, char const* text)
{
    while (*text && size < capacity)
        line[size++] = *text++;
}

void say_log_not_written(int error)
{
    char const* reason = strerrordesc_np(error); // A fixed table: no locale, no allocation.
    if (!reason)
        reason = "unknown error";
    char line[512];
    std::size_t size = 0;
    append(line, sizeof line - 1, size, program_name ? program_name : "");
    append(line, sizeof line - 1, size, ": could not write ");
    append(line, sizeof line - 1, size, log_file_name);
    append(line, sizeof line - 1, size, ": ");
    append(line, sizeof line - 1, size, reason);
    line[size++] = '\n';
    (void)write_whole(STDERR_FILENO, line, size);
}

int open_log()
{
    // Non-blocking, so that a FIFO of that name without a reader cannot hold the process.
    int fd;
    do
        fd = ::open(log_file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

// As few writes as the destination allows: one, unless it takes less or is interrupted.
int write_whole(int fd, char const* text, std::size_t size)
{
    std::int64_t deadline = -1; // Set while the destination would block.
    while (size > 0) {
        ssize_t written = ::write(fd, text, size);
        if (written > 0) {
            text += written;
            size -= std::size_t(written);
            deadline = -1;
            continue;
        }
        if (written == 0)
            return EIO; // No progress and no error: nothing more will go.
        int const error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return error; // EPIPE, EBADF, ENOSPC, EIO...: this destination is lost.
        if (deadline < 0)
            deadline = now_ms() + stall_limit_ms;
        std::int64_t const left = deadline - now_ms();
        if (left <= 0)
            return error;
        pollfd wait_for { fd, POLLOUT, 0 };
        (void)::poll(&wait_for, 1, int(left)); // Woken, timed out or interrupted: write tells.
    }
    return 0;
}

void write_failure_report(char const* report, std::size_t size)
{
    // A reader that has gone must cost a destination, never the process.
    sigset_t broken_pipe, previous;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &broken_pipe, &previous);

    (void)write_whole(STDERR_FILENO, report, size);
    MERIDOR_PROBE(probe::Event::report_written, 0, "stderr");

    int error = 0;
    int log = open_log();
    if (log < 0) {
        error = errno;
    } else {
        error = write_whole(log, report, size);
        if (::close(log) != 0 && error == 0 && errno != EINTR)
            error = errno; // Some file systems report a lost write only here.
        MERIDOR_PROBE(probe::Event::report_written, 0, "log");
    }
    if (error != 0)
        say_log_not_written(error);

    // A SIGPIPE raised by the writes stays pending, and blocked, for the few steps to the exit.
    sigset_t pending;
    sigpending(&pending);
    if (!sigismember(&pending, SIGPIPE))
        sigprocmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace meridor
