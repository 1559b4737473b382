#include "runtime/record_stack.h"

#include <cstdlib>

#include "runtime/exceptions.h"

namespace meridor {

namespace {

// The first chunk needs no allocation, so the stack is usable from the program's first step.
RecordChunk first_chunk {};

// Releases every chunk after `keep`, which stays the last.
void release_after(RecordChunk* keep)
{
    RecordChunk* chunk = keep->next;
    keep->next = nullptr;
    while (chunk) {
        RecordChunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
}

void enter(RecordStack& stack, RecordChunk* chunk)
{
    stack.current = chunk;
    stack.base = chunk->records;
    stack.end = chunk->records + record_chunk_size;
}

// False when no chunk can be had; the stack is then unchanged. Called inside the hold of a push.
bool advance(RecordStack& stack)
{
    RecordChunk* next = stack.current->next;
    if (!next) {
        if (probe::refuses("record chunk"))
            return false;
        next = static_cast<RecordChunk*>(std::malloc(sizeof(RecordChunk)));
        if (!next)
            return false;
        next->previous = stack.current;
        next->next = nullptr;
        stack.current->next = next;
    }
    MERIDOR_PROBE(probe::Event::stack_change, 0, "advance_record_stack");
    enter(stack, next);
    stack.top = stack.base;
    return true;
}

// The current chunk becomes the spare and the one before it current again, full.
void leave_chunk(RecordStack& stack)
{
    RecordChunk* spare = stack.current;
    release_after(spare);
    enter(stack, spare->previous);
    stack.top = stack.end;
}

} // namespace

RecordStack record_stack { first_chunk.records, first_chunk.records + record_chunk_size, first_chunk.records, &first_chunk, &first_chunk };

void advance_record_stack_for_frame()
{
    if (!advance(record_stack)) {
        out_of_memory_occurred = true;
        raise_runtime_exception(ExceptionCode::out_of_memory, "call frame");
    }
}

void advance_record_stack_for_clause()
{
    if (!advance(record_stack)) {
        out_of_memory_occurred = true;
        raise_runtime_exception(ExceptionCode::no_more_memory, "clause record");
    }
}

Record* pop_last_record_of_chunk(RecordStack& stack)
{
    // Held back although a pop holds nothing back otherwise: a report written meanwhile must
    // never see the chunk and the top disagree.
    SignalHold hold;
    if (stack.top == stack.base) {
        if (!stack.current->previous)
            panic("pop of an empty record stack");
        leave_chunk(stack);
    }
    Record* removed = --stack.top;
    if (stack.top == stack.base && stack.current->previous)
        leave_chunk(stack);
    return removed;
}

Record* top_record()
{
    Record* found = nullptr;
    for_each_record_from_top([&](Record& record) {
        found = &record;
        return false;
    });
    return found;
}

} // namespace meridor
