#include "runtime/failure_output.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "runtime/console.h"
#include "runtime/large_buffer.h"
#include "runtime/probe.h"
#include "runtime/raw_writer.h"

namespace meridor {

char const* program_name = default_program_name;

namespace {

std::atomic<int> failure_entered { 0 };
static_assert(std::atomic<int>::is_always_lock_free); // Used from signal handlers.

// Ready before it is needed: the failure path takes no memory.
char report_buffer[report_buffer_size] MERIDOR_LARGE_BUFFER;

// How long a destination that would block may go without taking a byte before it is given up.
constexpr std::int64_t stall_limit_ms = 500;

std::int64_t now_ms()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void say_log_not_written(int error, bool part_left, char const* program)
{
    char const* reason = strerrordesc_np(error); // A fixed table: no locale, no allocation.
    if (!reason)
        reason = "unknown error";
    char line[512];
    RawWriter out(line, sizeof line - 1);
    out.text(program ? program : "").text(": could not write ").text(log_file_name).text(": ").text(reason);
    if (part_left)
        out.text("; a part of the report is left at its end");
    std::size_t size = out.size();
    line[size++] = '\n';
    (void)write_whole(STDERR_FILENO, line, size);
}

// SIGPIPE for a reader that has gone, SIGXFSZ for a file-size limit: blocked while the run-time
// writes, so that the write fails with EPIPE or EFBIG instead.
class WriteSignalsBlocked {
public:
    WriteSignalsBlocked()
    {
        sigemptyset(&m_blocked);
        sigaddset(&m_blocked, SIGPIPE);
        sigaddset(&m_blocked, SIGXFSZ);
        sigprocmask(SIG_BLOCK, &m_blocked, &m_previous);
    }
    // One raised by the writes stays pending, and blocked, for the few steps to the exit.
    ~WriteSignalsBlocked()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!sigismember(&pending, SIGPIPE) && !sigismember(&pending, SIGXFSZ))
            sigprocmask(SIG_SETMASK, &m_previous, nullptr);
    }
    WriteSignalsBlocked(WriteSignalsBlocked const&) = delete;
    WriteSignalsBlocked& operator=(WriteSignalsBlocked const&) = delete;

private:
    sigset_t m_blocked;
    sigset_t m_previous;
};

int open_log()
{
    // Non-blocking, so that a FIFO of that name without a reader cannot hold the process.
    int fd;
    do
        fd = ::open(log_file_name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

struct LogOutcome {
    int error;      // 0 when the whole report went
    bool part_left; // a part of it stays at the log's end
};

// Truncates the log back to where this append began, when the file still ends where the append
// left it: what another run appended since is never cut.
bool take_back(int log, std::size_t written)
{
    off_t const end = ::lseek(log, 0, SEEK_CUR); // O_APPEND leaves it at the end of this write.
    struct stat file {};
    if (end < off_t(written) || ::fstat(log, &file) != 0 || file.st_size != end)
        return false;
    int result;
    do
        result = ::ftruncate(log, end - off_t(written));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

LogOutcome append_to_log(char const* report, std::size_t size)
{
    int log = open_log();
    if (log < 0)
        return { errno, false };
    std::size_t written = 0;
    LogOutcome outcome { write_whole(log, report, size, &written), false };
    if (outcome.error != 0 && written > 0)
        outcome.part_left = !take_back(log, written);
    if (::close(log) != 0 && outcome.error == 0 && errno != EINTR)
        outcome.error = errno; // Some file systems report a lost write only here.
    return outcome;
}

} // namespace

// As few writes as the destination allows: one, unless it takes less or is interrupted.
int write_whole(int fd, char const* text, std::size_t size, std::size_t* written_in_all)
{
    if (written_in_all)
        *written_in_all = 0;
    std::int64_t deadline = -1; // Set while the destination would block.
    while (size > 0) {
        ssize_t written = ::write(fd, text, size);
        if (written > 0) {
            text += written;
            size -= std::size_t(written);
            if (written_in_all)
                *written_in_all += std::size_t(written);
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

void write_failure_report(char const* report, std::size_t size, char const* program)
{
    WriteSignalsBlocked guard;
    LogOutcome const log = append_to_log(report, size);
    MERIDOR_PROBE(probe::Event::report_written, 0, "log");
    (void)write_whole(STDERR_FILENO, report, size); // May wait, as any program's write would.
    MERIDOR_PROBE(probe::Event::report_written, 0, "stderr");
    if (log.error != 0)
        say_log_not_written(log.error, log.part_left, program);
}

void write_message(char const* text, std::size_t size)
{
    WriteSignalsBlocked guard;
    (void)write_whole(STDERR_FILENO, text, size);
}

void enter_failure_path()
{
    if (failure_entered.exchange(1) != 0)
        _exit(exit_status::failure_in_failure);
}

#if MERIDOR_PROBES
void leave_failure_path() { failure_entered.store(0); }
#endif

bool in_failure_path() { return failure_entered.load() != 0; }

void end_run_with_report(ExceptionTrace const& trace, int status)
{
    bind_standard_streams();
    std::size_t size = format_failure_report(trace, program_name, report_buffer, sizeof report_buffer);
    write_failure_report(report_buffer, size, program_name);
    release_standard_streams();
    _exit(status);
}

void report_and_exit(ExceptionTrace const& trace) { end_run_with_report(trace, exit_status::failure); }

} // namespace meridor
