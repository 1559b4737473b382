#pragma once

#include <cstdint>

namespace meridor {

// How every part of the run-time raises an exception, panics or ends with a fatal error. The
// stacks raise through this header and the raising reads the stacks, so it includes nothing and
// its functions are defined with the unwinding (unwinding.cpp).

enum class ExceptionCode : std::int32_t {
    no_more_memory = 2,
    precondition = 3,
    postcondition = 4,
    class_invariant = 6,
    routine_failure = 8,
    signal = 12,
    run_time_panic = 13,
    fatal_error = 14,
    out_of_memory = 15,
};

// What the failure report shows as the nature of the exception.
char const* exception_text(ExceptionCode code);

// Called with the false clause's record on top of record_stack and evaluating_contract clear.
// Records the violation and unwinds; does not return.
[[noreturn]] void raise_contract_violation();

// An exception of the run-time itself (no memory, a signal): reported in the name of the top
// call frame, without a step number. Does not return.
[[noreturn]] void raise_runtime_exception(ExceptionCode code, char const* tag);

// Set when a stack operation ran short of memory; the report's header then says so.
extern bool out_of_memory_occurred;

// A run-time panic: its report, then exit status 3. A second panic or fatal error: status 2.
[[noreturn]] void panic(char const* message);

// A fatal run-time error: its report, then exit status 1; status 2 when it follows a failure.
[[noreturn]] void fatal_error(char const* message);

} // namespace meridor
