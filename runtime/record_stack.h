#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>

#include "runtime/evaluating_contract.h" // for the probes only: the clause protocol owns the flag
#include "runtime/object.h"
#include "runtime/probe.h"
#include "runtime/signal_hold.h"

namespace meridor {

enum class RecordKind : std::uint8_t {
    call_frame = 100,
    precondition = 101,
    postcondition = 102,
    class_invariant = 103,
};

struct ExceptionTrace;
// Where an exception handler takes over. Only the outermost frame, pushed at start, has one.
using ResumePoint = void (*)(ExceptionTrace const&);

// The record of one routine call. The routine writes the number of each step into `step` as the
// step begins; the target is a root of the collector, updated when the object moves.
struct CallFrame {
    RecordKind kind;
    std::uint8_t retrying;
    std::uint8_t in_exception_handler;
    std::int32_t step;
    ResumePoint resume_point;
    Reference target;
    char const* routine_name;
    DynamicType origin;
};

// The record of one contract clause under evaluation. Its routine, step and target are those of
// the call frame beneath it. `object` is used by invariant clauses only, and is then a root.
struct ClauseRecord {
    RecordKind kind;
    char const* tag;
    Reference object;
};

struct RecordHead {
    RecordKind kind;
};

union Record {
    RecordHead head;
    CallFrame frame;
    ClauseRecord clause;
};

inline constexpr std::size_t record_chunk_size = 400;

struct RecordChunk {
    RecordChunk* previous;
    RecordChunk* next; // In use, or the one spare kept after the current chunk.
    Record records[record_chunk_size];
};

// Grows by chunks and never moves a record once placed, so a routine may keep the address of
// its own call frame for the whole call. `base` and `end` bound the current chunk; `top` is the
// next free place in it.
struct RecordStack {
    Record* top;
    Record* end;
    Record* base;
    RecordChunk* current;
    RecordChunk* first;
};

extern RecordStack record_stack;

// Slow paths: make a chunk after the current one current. They raise "Out of memory." (for a
// frame) or "No more memory." (for a clause record) when no chunk can be had.
void advance_record_stack_for_frame();
void advance_record_stack_for_clause();
Record* pop_last_record_of_chunk(RecordStack& stack);

inline Record* record_of(CallFrame* frame) { return reinterpret_cast<Record*>(frame); }

// What a frame holds that is the same in every frame of one routine, in the frame's own layout:
// kind, flags and step 0, then the empty resume point; routine name and origin. Each half is
// written with one store, where the machine has stores of 16 bytes.
struct FrameHead {
    RecordKind kind;
    std::uint8_t retrying;
    std::uint8_t in_exception_handler;
    std::uint8_t unused;
    std::int32_t step;
};
static_assert(sizeof(FrameHead) == 8 && offsetof(CallFrame, step) == offsetof(FrameHead, step));
static_assert(offsetof(CallFrame, resume_point) == 8 && sizeof(ResumePoint) == 8);
static_assert(offsetof(CallFrame, origin) == offsetof(CallFrame, routine_name) + 8 && sizeof(CallFrame) == offsetof(CallFrame, routine_name) + 16);
inline constexpr std::uint64_t fresh_frame_head = std::bit_cast<std::uint64_t>(FrameHead { RecordKind::call_frame, 0, 0, 0, 0 });

namespace detail {
using Store16 = std::uint64_t __attribute__((vector_size(16), aligned(8), may_alias));
inline void store_16(void* place, std::uint64_t low, std::uint64_t high) { *static_cast<Store16*>(place) = Store16 { low, high }; }
} // namespace detail

inline CallFrame* push_call_frame(char const* routine_name, DynamicType origin, Reference target, int, int, int)
{
    SignalHold hold;
    if (record_stack.top == record_stack.end) [[unlikely]]
        advance_record_stack_for_frame();
    CallFrame* frame = &record_stack.top->frame;
    detail::store_16(frame, fresh_frame_head, 0); // and no resume point
    frame->target = target;
    detail::store_16(&frame->routine_name, std::uint64_t(routine_name), std::uint32_t(origin));
    MERIDOR_PROBE(probe::Event::stack_change, 0, "push_call_frame");
    record_stack.top = record_of(frame) + 1;
    MERIDOR_PROBE(probe::Event::frame_pushed, 0, routine_name, origin, target);
    return frame;
}

// Removes the top record and returns it; it stays readable until the next push. A caller that
// holds the top record's address passes it, so that the top need not be read. A chunk that the
// pop leaves empty is left at once, so that a call that returns finds the current chunk and the
// top as they were before it.
inline Record* pop_record(RecordStack& stack, Record* top = nullptr)
{
    Record* record = top ? top : stack.top - 1;
    if (record <= stack.base) [[unlikely]] // The last record of the chunk, or none: an empty stack panics there.
        record = pop_last_record_of_chunk(stack);
    else
        stack.top = record;
    MERIDOR_PROBE(probe::Event::record_popped, std::uint8_t(record->head.kind), nullptr, 0, nullptr, 0, evaluating_contract);
    return record;
}

// The top record, or nullptr when the stack is empty.
Record* top_record();

// Visits the records from the top down; stops when the visitor returns false.
template <typename Visitor>
void for_each_record_from_top(Visitor&& visit)
{
    RecordChunk* chunk = record_stack.current;
    Record* record = record_stack.top;
    while (chunk) {
        while (record != chunk->records) {
            --record;
            if (!visit(*record))
                return;
        }
        chunk = chunk->previous;
        if (chunk)
            record = chunk->records + record_chunk_size;
    }
}

// Visits every record from the bottom up, for the collector.
template <typename Visitor>
void for_each_record(Visitor&& visit)
{
    for (RecordChunk* chunk = record_stack.first; chunk; chunk = chunk->next) {
        Record* end = chunk == record_stack.current ? record_stack.top : chunk->records + record_chunk_size;
        for (Record* record = chunk->records; record != end; ++record)
            visit(*record);
        if (chunk == record_stack.current)
            return;
    }
}

} // namespace meridor
