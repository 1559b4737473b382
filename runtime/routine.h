#pragma once

// The protocol that every routine follows, written so that a routine's C++ reads like its text:
//
//     Routine routine(no_collection(2), "set", clock_type, &current);
//     if (routine.checks_contracts())
//         routine.require(1, "arguments_valid", quiet_calling(1), [&] { return is_valid_time(current, h, m); });
//     routine.step(2); ...
//     routine.end(6);
//
// Nothing here pops on the way out of an exception: the frame and the failed clause's record
// stay on record_stack for the unwinding, and the slots stay on local_stack.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/clause_protocol.h"
#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"

namespace meridor {

// What a routine tells the protocol about its own run: nothing it calls can allocate, so no
// collection starts while it runs, and it and the routines it calls take at most `slots` slots.
// Nobody then reads its slots: while the current chunk of local_stack has room for all of them,
// they are neither taken nor written. With less room they are taken as written out, so that
// extend_local_stack runs, and can fail, exactly where it would, and they register a location
// that never holds an object. So no address of the routine's variables is kept anywhere, and
// they stay in registers.
struct NoCollection {
    std::size_t slots;
};
inline constexpr NoCollection may_collect { 0 };
inline constexpr NoCollection no_collection(std::size_t slots) { return { slots }; }

// A routine's N consecutive slots on local_stack, each holding the location of one of its
// reference variables. Reserving is one comparison and one addition; giving back one store.
template <std::size_t N>
class LocalSlots {
public:
    explicit LocalSlots(std::array<Reference*, N> const& locations)
        : LocalSlots(may_collect, locations)
    {
    }

    LocalSlots(NoCollection reach, std::array<Reference*, N> const& locations)
    {
        std::size_t const room = std::size_t(local_stack.end - local_stack.top);
        if (reach.slots != 0 && room >= reach.slots) [[likely]]
            return;
        m_back = local_stack.top;
        Reference** start = local_stack.top;
        if (room >= N) [[likely]]
            local_stack.top += N;
        else
            start = extend_local_stack(N);
        for (std::size_t i = 0; i < N; ++i)
            start[i] = reach.slots != 0 ? &never_an_object : locations[i];
    }

    // The slots are the top N entries again; they lie in the chunk that extend_local_stack opened
    // exactly when they do not follow the top found at entry.
    void release()
    {
        if (!m_back)
            return;
        if (local_stack.top - N == m_back) [[likely]]
            local_stack.top = m_back;
        else
            restore_local_stack(m_back);
    }

private:
    Reference** m_back { nullptr }; // the top found at entry; nullptr when no slot was taken
};

// One call of a routine: its slots (the target's last) and its call frame.
template <std::size_t N>
class Routine {
public:
    template <typename... Locations>
    Routine(NoCollection reach, char const* name, DynamicType origin, Locations... locations)
        : m_slots(reach, { locations... })
    {
        Reference* const all[] = { locations... };
        m_frame = push_call_frame(name, origin, *all[N - 1], 0, 0, 0);
    }

    template <typename... Locations>
    Routine(char const* name, DynamicType origin, Locations... locations)
        : Routine(may_collect, name, origin, locations...)
    {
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
    void require(std::int32_t number, char const* tag, ClauseReach reach, Condition&& condition)
    {
        step(number);
        evaluate_clause(reach, RecordKind::precondition, tag, nullptr, condition);
    }

    template <typename Condition>
    void ensure(std::int32_t number, char const* tag, ClauseReach reach, Condition&& condition)
    {
        step(number);
        evaluate_clause(reach, RecordKind::postcondition, tag, nullptr, condition);
    }

    template <typename Condition>
    void require(std::int32_t number, char const* tag, Condition&& condition) { require(number, tag, calls_anything, condition); }
    template <typename Condition>
    void ensure(std::int32_t number, char const* tag, Condition&& condition) { ensure(number, tag, calls_anything, condition); }

    // Reads the entry values with evaluating_contract set; no step number is written for it.
    // `quiet`: the reads call nothing.
    template <typename Reads>
    void save_entry_values(bool quiet, Reads&& reads)
    {
        read_entry_values(quiet, [&] {
            MERIDOR_PROBE(probe::Event::entry_values, 0, m_frame->routine_name, m_frame->origin, m_frame->target, m_frame->step, evaluating_contract);
            reads();
        });
    }
    template <typename Reads>
    void save_entry_values(Reads&& reads) { save_entry_values(false, reads); }

    void end(std::int32_t number)
    {
        step(number);
        m_slots.release();
        pop_record(record_stack, record_of(m_frame));
    }

    CallFrame& frame() const { return *m_frame; }

private:
    LocalSlots<N> m_slots;
    CallFrame* m_frame;
};

template <typename... Locations>
Routine(char const*, DynamicType, Locations...) -> Routine<sizeof...(Locations)>;
template <typename... Locations>
Routine(NoCollection, char const*, DynamicType, Locations...) -> Routine<sizeof...(Locations)>;

// A class invariant routine: one slot for the object under test, the clause protocol, no frame.
class InvariantCheck {
public:
    explicit InvariantCheck(Reference* object_location, NoCollection reach = may_collect)
        : m_slots(reach, { object_location })
    {
    }

    template <typename Condition>
    void clause(char const* tag, Reference const& object, ClauseReach reach, Condition&& condition)
    {
        evaluate_clause(reach, RecordKind::class_invariant, tag, object, condition);
    }
    template <typename Condition>
    void clause(char const* tag, Reference const& object, Condition&& condition) { clause(tag, object, calls_anything, condition); }

    void end() { m_slots.release(); }

private:
    LocalSlots<1> m_slots;
};

} // namespace meridor
