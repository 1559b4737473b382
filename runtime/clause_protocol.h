#pragma once

// The clause protocol: a clause's record on record_stack and the flag evaluating_contract, from
// the push of the record to the test of the clause. The only code that writes the flag.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"

namespace meridor {

namespace detail {

inline void push_clause(RecordKind kind, char const* tag, Reference object)
{
    SignalHold hold;
    if (record_stack.top == record_stack.end) [[unlikely]]
        advance_record_stack_for_clause();
    record_stack.top->clause = ClauseRecord { kind, tag, object };
    MERIDOR_PROBE(probe::Event::stack_change, 0, kind == RecordKind::class_invariant ? "push_invariant_clause" : "push_contract_clause");
    ++record_stack.top;
}

} // namespace detail

// `kind` is RecordKind::precondition or RecordKind::postcondition.
inline void push_contract_clause(char const* tag, RecordKind kind)
{
    detail::push_clause(kind, tag, nullptr);
    evaluating_contract = contract_set;
    MERIDOR_PROBE(probe::Event::clause_pushed, std::uint8_t(kind), tag, 0, nullptr);
}

inline void push_invariant_clause(char const* tag, Reference object)
{
    detail::push_clause(RecordKind::class_invariant, tag, object);
    evaluating_contract = contract_set;
    MERIDOR_PROBE(probe::Event::clause_pushed, std::uint8_t(RecordKind::class_invariant), tag, 0, object);
}

// What a clause's condition does, as far as anyone could see its record or the flag. One that
// calls nothing able to allocate (so no collection starts) and no routine with contracts (so no
// routine reads the flag), and that pushes at most `frames` call frames, is quiet: while it
// holds, the flag is seen by nobody, and so is its record, unless a frame lies above it.
struct ClauseReach {
    bool quiet;
    std::size_t frames;
};
inline constexpr ClauseReach calls_anything { false, 0 };
inline constexpr ClauseReach quiet_calling(std::size_t frames) { return { true, frames }; }

// The one clause protocol: push the record, test, clear the flag, then pop the record or raise.
// A quiet clause takes a cheaper form while the current chunk has room for its record, so that a
// chunk is opened, and memory can run short, only where the written-out protocol has it:
// - calling nothing, it writes its record only when it turns out false, where it would have been;
// - calling routines, whose frames lie above the record and whoever reads the stack sees it, it
//   writes the kind (and an invariant's object), then moves the top: one store makes the record
//   whole, so there is no change under way for a signal to wait on. A clause that holds gives no
//   report entry, so its tag is written only when it turns out false.
// The probed build writes the flag all the same, for the tests that watch the protocol.
template <typename Condition>
inline void evaluate_clause(ClauseReach reach, RecordKind kind, char const* tag, Reference object, Condition&& condition)
{
    if (reach.quiet && record_stack.top != record_stack.end) [[likely]] {
        Record* const clause = record_stack.top;
        if (reach.frames != 0) {
            clause->clause.kind = kind;
            if (kind == RecordKind::class_invariant)
                clause->clause.object = object;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            record_stack.top = clause + 1;
        }
#if MERIDOR_PROBES
        evaluating_contract = contract_set;
        probe::notify({ probe::Event::clause_pushed, std::uint8_t(kind), tag, 0, object });
#endif
        bool const holds = condition();
#if MERIDOR_PROBES
        evaluating_contract = contract_clear;
#endif
        if (holds) [[likely]] {
            if (reach.frames != 0)
                pop_record(record_stack, clause);
            else
                MERIDOR_PROBE(probe::Event::record_popped, std::uint8_t(kind), nullptr, 0, nullptr, 0, evaluating_contract);
            return;
        }
        if (reach.frames != 0)
            clause->clause.tag = tag;
        else
            detail::push_clause(kind, tag, object);
        raise_contract_violation();
    }
    if (kind == RecordKind::class_invariant)
        push_invariant_clause(tag, object);
    else
        push_contract_clause(tag, kind);
    bool const holds = condition();
    evaluating_contract = contract_clear;
    if (holds) [[likely]] {
        pop_record(record_stack);
        return;
    }
    raise_contract_violation();
}

// Entry values: read with the flag set, unless the reads call nothing (`quiet`), when nothing
// could see the flag; the probed build sets it all the same.
template <typename Reads>
inline void read_entry_values(bool quiet, Reads&& reads)
{
#if !MERIDOR_PROBES
    if (quiet) {
        reads();
        return;
    }
#endif
    (void)quiet;
    evaluating_contract = contract_set;
    reads();
    evaluating_contract = contract_clear;
}

} // namespace meridor
