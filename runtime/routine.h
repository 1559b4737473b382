#pragma once

// The protocol that every routine follows, written so that a routine's C++ reads like its text:
//
//     Routine routine("set", clock_type, &current);
//     if (routine.checks_contracts())
//         routine.require(1, "arguments_valid", [&] { return is_valid_time(current, h, m); });
//     routine.step(2); ...
//     routine.end(6);
//
// Nothing here pops on the way out of an exception: the frame and the failed clause's record
// stay on record_stack for the unwinding, and the slots stay on local_stack.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"

namespace meridor {

// A routine's N consecutive slots on local_stack, each holding the location of one of its
// reference variables. Reserving is one comparison and one addition; giving back one store.
template <std::size_t N>
class LocalSlots {
public:
    explicit LocalSlots(std::array<Reference*, N> const& locations)
    {
        if (std::size_t(local_stack.end - local_stack.top) >= N) [[likely]] {
            m_start = local_stack.top;
            local_stack.top += N;
        } else {
            m_saved_top = local_stack.top;
            m_start = extend_local_stack(N);
        }
        for (std::size_t i = 0; i < N; ++i)
            m_start[i] = locations[i];
    }

    void release()
    {
        if (!m_saved_top) [[likely]]
            local_stack.top = m_start;
        else
            restore_local_stack(m_saved_top);
    }

private:
    Reference** m_start;
    Reference** m_saved_top { nullptr }; // Set only when the slots came from extend_local_stack.
};

// The clause protocol, for a clause whose step number (if any) is already in the frame, and
// whose record goes at `place`, the top. While a clause is evaluated, nothing reads its record but
// its kind (and an invariant's object, a root): a report passes over a clause that has not
// failed. So the push writes those and then the top, which makes the record whole in one store,
// and the tag is written only when the clause turns out false, for the unwinding.
template <typename Condition>
inline void evaluate_clause_at(Record* place, RecordKind kind, char const* tag, Reference const& object, Condition&& condition)
{
    Record* clause = place;
    if (place == record_stack.end) [[unlikely]] {
        push_clause(kind, tag, object); // It opens a new chunk.
        clause = record_stack.top - 1;
    } else {
        clause->clause.kind = kind;
        if (kind == RecordKind::class_invariant)
            clause->clause.object = object;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        record_stack.top = clause + 1;
        evaluating_contract = contract_set;
        MERIDOR_PROBE(probe::Event::clause_pushed, std::uint8_t(kind), tag, 0, object);
    }
    bool const holds = condition();
    evaluating_contract = contract_clear;
    if (holds) [[likely]] {
        pop_record_at(record_stack, clause);
        return;
    }
    clause->clause.tag = tag;
    raise_contract_violation();
}

template <typename Condition>
inline void evaluate_clause(RecordKind kind, char const* tag, Reference const& object, Condition&& condition)
{
    evaluate_clause_at(record_stack.top, kind, tag, object, condition);
}

// One call of a routine: its slots (the target's last) and its call frame.
template <std::size_t N>
class Routine {
public:
    template <typename... Locations>
    Routine(char const* name, DynamicType origin, Locations... locations)
        : m_slots({ locations... })
    {
        Reference* const all[] = { locations... };
        m_frame = push_call_frame(name, origin, *all[N - 1], 0, 0, 0);
    }

    // A signal handler reads the step, so the optimiser must neither drop nor merge the store, nor
    // move the work of a step across it: compiler-only fences, no instruction. (A volatile store
    // alone takes a few instructions fewer but orders nothing against the plain stores of the work.)
    void step(std::int32_t number)
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        m_frame->step = number;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        MERIDOR_PROBE(probe::Event::step, 0, m_frame->routine_name, m_frame->origin, m_frame->target, number);
    }

    // Tested once before each group of clauses and before the entry values.
    bool checks_contracts() const { return evaluating_contract == contract_clear; }

    template <typename Condition>
    void require(std::int32_t number, char const* tag, Condition&& condition)
    {
        step(number);
        evaluate_clause_at(record_of(m_frame) + 1, RecordKind::precondition, tag, nullptr, condition);
    }

    template <typename Condition>
    void ensure(std::int32_t number, char const* tag, Condition&& condition)
    {
        step(number);
        evaluate_clause_at(record_of(m_frame) + 1, RecordKind::postcondition, tag, nullptr, condition);
    }

    // Reads the entry values with evaluating_contract set; no step number is written for it.
    template <typename Reads>
    void save_entry_values(Reads&& reads)
    {
        evaluating_contract = contract_set;
        MERIDOR_PROBE(probe::Event::entry_values, 0, m_frame->routine_name, m_frame->origin, m_frame->target, m_frame->step, evaluating_contract);
        reads();
        evaluating_contract = contract_clear;
    }

    void end(std::int32_t number)
    {
        step(number);
        m_slots.release();
        pop_record_at(record_stack, record_of(m_frame));
    }

    CallFrame& frame() const { return *m_frame; }

private:
    LocalSlots<N> m_slots;
    CallFrame* m_frame;
};

template <typename... Locations>
Routine(char const*, DynamicType, Locations...) -> Routine<sizeof...(Locations)>;

// A class invariant routine: one slot for the object under test, the clause protocol, no frame.
class InvariantCheck {
public:
    explicit InvariantCheck(Reference* object_location)
        : m_slots({ object_location })
    {
    }

    template <typename Condition>
    void clause(char const* tag, Reference const& object, Condition&& condition)
    {
        evaluate_clause(RecordKind::class_invariant, tag, object, condition);
    }

    void end() { m_slots.release(); }

private:
    LocalSlots<1> m_slots;
};

} // namespace meridor
