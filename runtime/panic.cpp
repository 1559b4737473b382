/*
 * Both entry points share one path, which records the failure in the exception trace and ends the
 * run with a report; they differ only in code, effect and exit status.
 */
#include "runtime/panic.h"

#include "runtime/failure_path.h"
#include "runtime/unwinding.h"

namespace meridor {

namespace {

[[noreturn]] void end_with(ExceptionCode code, Effect effect, char const* message, int status)
{
    // Comes before the trace is touched, so a failure during the report cannot start another.
    enter_failure_path(); // After a first failure: status 2 at once.
    trace_records(exception_trace, TraceStart::runtime_exception, code, effect, message);
    end_run_with_report(exception_trace, status);
}

} // namespace

void panic(char const* message) { end_with(ExceptionCode::run_time_panic, Effect::panic, message, exit_status::panic); }

void fatal_error(char const* message) { end_with(ExceptionCode::fatal_error, Effect::fatal, message, exit_status::failure); }

} // namespace meridor
