#pragma once

// What the tests ask of record_stack and local_stack, or do to them, beyond the routine protocol;
// the program needs none of it.

#include <cstddef>

#include "runtime/clause_protocol.h" // push_contract_clause, push_invariant_clause
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"

namespace meridor {

// Number of records on record_stack.
std::size_t record_stack_depth();
// Number of chunks that each stack holds, current and spare included.
std::size_t record_stack_chunks();
std::size_t local_stack_chunks();

// The top call frame, or nullptr when the stack holds none.
CallFrame* top_call_frame();

// Sets the top of local_stack back to an earlier one anywhere below it, for a handler that goes
// on after an exception, which leaves its routines' slots in place.
void cut_local_stack_back(Reference** earlier_top);

} // namespace meridor
