#pragma once

#include "runtime/exception_trace.h"

namespace meridor {

namespace exit_status {
inline constexpr int success = 0;
inline constexpr int failure = 1;          // an exception that nothing handles, a fatal error
inline constexpr int failure_in_failure = 2; // a signal during the report, a second panic
inline constexpr int panic = 3;
} // namespace exit_status

// The name the report's header gives the program; set at start-up from the argument vector.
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
// standard error and then to the log, releases what the console layer bound, and ends the
// process with `status`. Safe inside a signal handler.
[[noreturn]] void end_run_with_report(ExceptionTrace const& trace, int status);

// The outermost handler: the resume point of the frame that the run-time pushes at start.
void report_and_exit(ExceptionTrace const& trace);

} // namespace meridor
