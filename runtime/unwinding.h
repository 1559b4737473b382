#pragma once

#include "runtime/exceptions.h"
#include "runtime/failure_report.h"
#include "runtime/record_stack.h"

namespace meridor {

// Raising and unwinding: the trace read from record_stack, the resume point it stops at, and
// the definitions of what exceptions.h declares (panics and fatal errors among them).

// How the first entry of a trace is found on record_stack.
enum class TraceStart {
    failed_clause,    // the top record is the false clause; its routine is the frame beneath
    runtime_exception // the exception is the top call frame's, without a step number
};

// Fills `trace` from record_stack, from the top down: the first entry with `code`, `effect`
// and `tag` (the clause's own tag for a failed clause), then one "Routine failure." entry for
// each call frame down to the first that holds a resume point, which gives the last entry
// (effect Exit). Clause records other than a failed clause give no entry; the frame beneath a
// failed precondition gives none either. Returns the frame with the resume point, or nullptr
// when the stack holds none. Reads the stacks only: safe inside a signal handler.
CallFrame* trace_records(ExceptionTrace& trace, TraceStart start, ExceptionCode code, Effect effect, char const* tag);

// The unwinding itself: the trace, then the resume point of the frame it stops at; the
// outermost handler when there is none.
[[noreturn]] void unwind(TraceStart start, ExceptionCode code, char const* tag);

// The trace of the exception being handled; static, so the failure path needs no memory.
extern ExceptionTrace exception_trace;

} // namespace meridor
