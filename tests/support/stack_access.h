#pragma once

// What the tests ask of record_stack and local_stack, or do to them, beyond the routine protocol;
// the program needs none of it.

#include <cstddef>
#include <ostream>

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

// Where both stacks stand, as far as any caller can tell them apart: a call that returns must
// leave them exactly so, and an unwinding must leave them as the exception found them.
struct StackSnapshot {
    Record* record_top;
    RecordChunk* record_chunk;
    std::size_t record_depth;
    std::size_t record_chunks;
    Reference** local_top;
    LocalChunk* local_chunk;
    std::size_t local_chunks;
    std::size_t runtime_roots;

    static StackSnapshot now();
    bool operator==(StackSnapshot const&) const = default;
};

// Whether both stacks are whole, as the report and the collector must find them after any
// failure: each chain of chunks leads to its current chunk, whose bounds hold the top; every
// record is of a known kind, a frame with its routine's name; every live entry names a variable that holds
// void, an object of the heap or one held as a value, as the invariant clauses' objects are; and
// no collection is left half done. nullptr when whole, else what is broken.
char const* stack_fault();

// Sets the top of local_stack back to an earlier one anywhere below it, for a handler that goes
// on after an exception, which leaves its routines' slots in place.
void cut_local_stack_back(Reference** earlier_top);

// Field by field, for a test's failure message.
std::ostream& operator<<(std::ostream& out, StackSnapshot const& stacks);

} // namespace meridor
