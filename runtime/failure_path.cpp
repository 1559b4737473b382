/*
 * Ends the process after a failure: the trace is formatted into a static buffer, written out, and
 * _exit leaves without running atexit handlers or static destructors. The entry flag is separate:
 * end_run_with_report neither sets nor tests it.
 */
#include "runtime/failure_path.h"

#include <unistd.h>

#include <atomic>

#include "runtime/console.h"
#include "runtime/failure_output.h"
#include "runtime/failure_report.h"

namespace meridor {

char const* program_name = "meridor";

namespace {

std::atomic<int> failure_entered { 0 };
static_assert(std::atomic<int>::is_always_lock_free); // Used from signal handlers.

// Ready before it is needed: the failure path takes no memory.
char report_buffer[report_buffer_size];

} // namespace

void enter_failure_path()
{
    // The exchange sets the flag and reads its old value in one step, so a signal handler that
    // interrupts another entry cannot also see 0.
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
    write_failure_report(report_buffer, size);
    release_standard_streams();
    _exit(status);
}

void report_and_exit(ExceptionTrace const& trace) { end_run_with_report(trace, exit_status::failure); }

} // namespace meridor
