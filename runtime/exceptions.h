#pragma once

#include <cstdint>

namespace meridor {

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

} // namespace meridor
