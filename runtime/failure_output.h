#pragma once

#include <cstddef>

#include "runtime/failure_report.h"

namespace meridor {

namespace exit_status {
inline constexpr int success = 0;
inline constexpr int failure = 1;          // an exception that nothing handles, a fatal error
inline constexpr int failure_in_failure = 2; // a signal during the report, a second panic
inline constexpr int panic = 3;
} // namespace exit_status

// The name the report's header gives the program; set at start-up from the argument vector,
// and this one when it gives none.
inline constexpr char const* default_program_name = "meridor";
extern char const* program_name;

// Marks the failure path as entered. When it already was, this is a failure inside the failure
// path: the process ends at once with status 2, writing nothing.
void enter_failure_path();
#if MERIDOR_PROBES
// For a test's resume point that handles the exception and lets the run go on.
void leave_failure_path();
#endif
bool in_failure_path();

// Formats the trace into the report buffer, which is ready before it is needed, writes it to
// the log and then to standard error, releases what the console layer bound, and ends the
// process with `status`. Safe inside a signal handler.
[[noreturn]] void end_run_with_report(ExceptionTrace const& trace, int status);

// The outermost handler: the resume point of the frame that the run-time pushes at start.
void report_and_exit(ExceptionTrace const& trace);

inline constexpr char const* log_file_name = "exception_trace.log";

// Appends the report to the log in the current directory (created when missing, never
// truncated), then writes it to standard error, each as one write, retried on a short or
// interrupted write: the copy that lasts goes first, so that a standard error that blocks cannot
// keep it from the log. An append that stops part-way (a full disk, a file-size limit) is taken
// back, so that the log always ends on a whole report. When the log cannot be opened or written,
// standard error gets one more line saying so, in the name of `program`. A broken pipe or a
// file-size limit costs a destination, never the process. Safe inside a signal handler.
void write_failure_report(char const* report, std::size_t size, char const* program);

// Writes a message of the run-time to standard error as write_whole does, with the same guard
// against the signals that a write can raise.
void write_message(char const* text, std::size_t size);

// Writes all of `text` to `fd`, retried on a short or interrupted write; a destination that would
// block is given up after a short while. Returns 0, or the error that stopped it; `written`, when
// given, receives the bytes that went.
int write_whole(int fd, char const* text, std::size_t size, std::size_t* written = nullptr);

} // namespace meridor
