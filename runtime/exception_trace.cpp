/*
 * Turns exception codes and effects into fixed texts, builds trace entries, and stores them in an
 * array of fixed capacity, counting those that do not fit.
 */
#include "runtime/exception_trace.h"

namespace meridor {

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
    return "Unknown exception.";
}

char const* effect_text(Effect effect)
{
    switch (effect) {
    case Effect::fail: return "Fail";
    case Effect::pass: return "Pass";
    case Effect::retry: return "Retry";
    case Effect::rescue: return "Rescue";
    case Effect::exit: return "Exit";
    case Effect::bye: return "Bye";
    case Effect::panic: return "Panic";
    case Effect::fatal: return "Fatal";
    }
    return "";
}

void add_trace_entry(ExceptionTrace& trace, TraceEntry const& entry, bool last)
{
    // The final slot is kept for an entry marked `last`, so a long trace still shows its end. With
    // a capacity of 10, nine ordinary entries fit, a tenth only raises `omitted`, and a last one
    // still takes index 9.
    if (trace.count < trace_capacity - 1 || (last && trace.count < trace_capacity))
        trace.entries[trace.count++] = entry;
    else
        ++trace.omitted;
}

TraceEntry trace_entry(ExceptionCode code, Effect effect, char const* routine, std::int32_t step, char const* tag,
    Reference object, DynamicType origin)
{
    // Without an object the type is -1, which class_name_of answers with an empty name.
    return TraceEntry { code, effect, routine, step, tag, object, object ? dynamic_type_of(object) : -1, origin };
}

} // namespace meridor
