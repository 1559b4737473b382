/*
 * Turns a failure into a trace of the open calls and then resumes or ends the run. Contract
 * violations and run-time exceptions pass through unwind, which calls the resume point of the
 * frame where the walk down record_stack stopped. Panics and fatal errors pass through end_with,
 * which reports directly and runs no resume point. Both fill the one static exception_trace, so
 * they call enter_failure_path before touching it.
 */
#include "runtime/unwinding.h"

#include "runtime/failure_output.h"
#include "runtime/large_buffer.h"
#include "runtime/probe.h"

namespace meridor {

ExceptionTrace exception_trace MERIDOR_LARGE_BUFFER {};
// Copied into the trace as the walk starts, so it must be set before the exception is raised to
// show there.
bool out_of_memory_occurred = false;

namespace {

[[noreturn]] void end_with(ExceptionCode code, Effect effect, char const* message, int status)
{
    enter_failure_path(); // After a first failure: status 2 at once.
    trace_records(exception_trace, TraceStart::runtime_exception, code, effect, message);
    end_run_with_report(exception_trace, status);
}

// The order of the tests matters: a frame with both flags set counts as a retry.
Effect effect_of(CallFrame const& frame)
{
    if (frame.retrying)
        return Effect::retry;
    if (frame.in_exception_handler)
        return Effect::rescue;
    return Effect::fail;
}

// Every other kind falls to the class invariant, a call frame too, so check with is_clause first.
ExceptionCode code_of(RecordKind kind)
{
    switch (kind) {
    case RecordKind::precondition: return ExceptionCode::precondition;
    case RecordKind::postcondition: return ExceptionCode::postcondition;
    default: return ExceptionCode::class_invariant;
    }
}

bool is_clause(Record const* record)
{
    return record && record->head.kind != RecordKind::call_frame;
}

} // namespace

char const* exception_text(ExceptionCode code)
{
    switch (code) {
    case ExceptionCode::no_more_memory: return "No more memory.";
    case ExceptionCode::precondition: return "Precondition violated.";
    case ExceptionCode::postcondition: return "Postcondition violated.";
    case ExceptionCode::class_invariant: return "Class invariant violated.";
    case ExceptionCode::routine_failure: return "Routine failure.";
    case ExceptionCode::signal: return "Operating system signal.";
    case ExceptionCode::run_time_panic: return "Run-time panic.";
    case ExceptionCode::fatal_error: return "Fatal run-time error.";
    case ExceptionCode::out_of_memory: return "Out of memory.";
    }
    // Reached only by a value that matches no case.
    return "Unknown exception.";
}

CallFrame* trace_records(ExceptionTrace& trace, TraceStart start, ExceptionCode code, Effect effect, char const* tag)
{
    trace.count = 0;
    trace.omitted = 0;
    trace.out_of_memory = out_of_memory_occurred;

    bool first_pending = true;
    bool at_top = true;
    RecordKind failed_kind {};
    CallFrame* resume = nullptr;
    for_each_record_from_top([&](Record& record) {
        bool const top = at_top;
        at_top = false;
        if (record.head.kind != RecordKind::call_frame) {
            // Only the topmost record can be the failed clause; its own tag replaces the argument,
            // which is why raise_contract_violation passes none.
            if (top && start == TraceStart::failed_clause) {
                failed_kind = record.clause.kind;
                tag = record.clause.tag;
            }
            return true; // A clause that did not fail gives no entry.
        }
        CallFrame& frame = record.frame;
        if (first_pending) {
            first_pending = false;
            std::int32_t step = start == TraceStart::failed_clause ? frame.step : 0;
            add_trace_entry(trace, trace_entry(code, effect, frame.routine_name, step, tag, frame.target, frame.origin), false);
            // A frame with a resume point goes on even so: it must still give the Exit entry and
            // be returned.
            if (failed_kind == RecordKind::precondition && !frame.resume_point)
                return true; // The clause's entry already names the routine whose precondition failed.
        }
        // The top frame can give two entries. With make at step 1 above root's creation, a
        // run-time exception gives make without a step, "make @1" as a routine failure, then
        // root's creation with Exit.
        if (frame.resume_point) {
            add_trace_entry(trace, trace_entry(ExceptionCode::routine_failure, Effect::exit, frame.routine_name, frame.step, nullptr, frame.target, frame.origin), true);
            resume = &frame;
            return false;
        }
        add_trace_entry(trace, trace_entry(ExceptionCode::routine_failure, effect_of(frame), frame.routine_name, frame.step, nullptr, frame.target, frame.origin), false);
        return true;
    });
    // No call frame was met, as when start-up fails before pushing the outermost one: a single
    // entry without routine or object closes the trace.
    if (first_pending)
        add_trace_entry(trace, trace_entry(code, effect, nullptr, 0, tag, nullptr, -1), true);
    return resume;
}

void unwind(TraceStart start, ExceptionCode code, char const* tag)
{
    enter_failure_path();
    CallFrame* resume = trace_records(exception_trace, start, code, Effect::fail, tag);
    if (resume)
        resume->resume_point(exception_trace);
    // Reached when no frame holds a resume point, or if one returns.
    end_run_with_report(exception_trace, exit_status::failure);
}

void raise_contract_violation()
{
    // The false clause's record must still be on top here, since both the code and the tag are
    // read from it.
    Record* clause = top_record();
    if (!is_clause(clause)) [[unlikely]]
        panic("contract violation without a clause record"); // Nothing to say which clause failed.
    MERIDOR_PROBE(probe::Event::violation, std::uint8_t(clause->head.kind), clause->clause.tag, 0, nullptr, 0, evaluating_contract);
    unwind(TraceStart::failed_clause, code_of(clause->head.kind), nullptr);
}

void raise_runtime_exception(ExceptionCode code, char const* tag)
{
    unwind(TraceStart::runtime_exception, code, tag);
}

void panic(char const* message) { end_with(ExceptionCode::run_time_panic, Effect::panic, message, exit_status::panic); }

void fatal_error(char const* message) { end_with(ExceptionCode::fatal_error, Effect::fatal, message, exit_status::failure); }

} // namespace meridor
