/*
 * Supplies classes, routines and deliberate faults for tests of contracts and collection. The
 * tables describe the classes slot by slot, and the invariants they name note each run in a shared
 * list. The routines create, set and advance a clock in numbered steps, and the values in `faults`
 * make a chosen clause or the allocation fail. The fill functions bring a stack close to a chunk's
 * end. Faults and lists are global and last until they are reset.
 */
#include "tests/support/test_classes.h"

#include <cstring>

#include "runtime/creation.h"
#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/heap.h"
#include "runtime/invariants.h"
#include "runtime/probe.h"
#include "runtime/root_stack.h"
#include "runtime/routine.h"

namespace meridor::testing {

Faults faults;
std::vector<InvariantRun> invariant_runs;
std::vector<EntryRead> entry_reads;

namespace {

void note_run(DynamicType type, Reference object, std::int32_t where)
{
    // True when the newest run-time root is this object: with 3 roots, entry 2 is compared. An
    // empty list gives false without indexing.
    bool const rooted = runtime_roots.count > 0 && runtime_roots.entries[runtime_roots.count - 1] == object;
    invariant_runs.push_back(InvariantRun { class_name_of(type), object, where, rooted });
}

// The order matches `entries` and `body_sizes`: slot 4 is TOP in all three, so a class put in
// between must be added to each.
char const* const invariant_tags[test_type_count] = { "any_holds", "", "", "", "top_holds", "left_holds", "right_holds", "diamond_holds", "",
    "", "moved_heir_holds", "", "", "", "", "" };

// The invariant routine of one class of the diamond, and of ANY, which the walk must never run.
template <DynamicType Type>
void class_invariant(Reference current, std::int32_t where)
{
    InvariantCheck check(&current);
    // Noted first, so that a run whose clause turns out false is on record too.
    note_run(Type, current, where);
    check.clause(invariant_tags[Type], current, [&] { return faults.false_invariant != Type; });
    check.end();
}

// A clock's invariant calls a routine inside its clause, as the program's do.
void clock_invariant(Reference current, std::int32_t where)
{
    InvariantCheck check(&current);
    // Both forms of CLOCK use this routine, so an object in value form is also noted, and made to
    // fail, as clock_type.
    note_run(clock_type, current, where);
    check.clause("state_valid", current, [&] {
        return is_valid_time(current, time_of(current).hour, time_of(current).minute) && faults.false_invariant != clock_type;
    });
    check.end();
}

// Collects inside its clause, as a clause that allocates may.
void collecting_invariant(Reference current, std::int32_t where)
{
    InvariantCheck check(&current);
    note_run(collecting_type, current, where);
    check.clause("collected", current, [&] {
        collect();
        return faults.false_invariant != collecting_type;
    });
    check.end();
}

constexpr DynamicType no_parents[] = { end_of_parents };
constexpr DynamicType any_parent[] = { any_type, end_of_parents };
constexpr DynamicType top_parent[] = { top_type, end_of_parents };
constexpr DynamicType diamond_parents[] = { left_type, right_type, end_of_parents };
constexpr DynamicType diamond_parent[] = { diamond_type, end_of_parents };
constexpr DynamicType collecting_parent[] = { collecting_type, end_of_parents };
constexpr DynamicType clock_parent[] = { clock_type, end_of_parents };

char const* const time_names[] = { "hour", "minute" };
AttributeType const time_types[] = { { "INTEGER", false }, { "INTEGER", false } };
std::int32_t const time_offsets[] = { 0, 4 };
char const* const link_names[] = { "next", "value" };
AttributeType const link_types[] = { { "LINK", true }, { "INTEGER", false } };
char const* const pair_names[] = { "left", "right" };
AttributeType const pair_types[] = { { "ANY", true }, { "ANY", true } };
// A reference takes 8 bytes, so the second field starts at 8. LINK's INTEGER ends at 12, and its
// body size below is 16.
std::int32_t const two_word_offsets[] = { 0, 8 };

constexpr ClassEntry plain(char const* name, DynamicType const* parents, InvariantRoutine invariant)
{
    return ClassEntry { 0, name, nullptr, parents, nullptr, 0, invariant, nullptr };
}

ClassEntry const entries[test_type_count] = {
    plain("ANY", no_parents, &class_invariant<any_type>),
    plain("ROOT", any_parent, nullptr),
    { 2, "CLOCK", time_names, any_parent, time_types, 0, &clock_invariant, time_offsets },
    { 2, "CLOCK", time_names, any_parent, time_types, value_form_flag, &clock_invariant, time_offsets },
    plain("TOP", any_parent, &class_invariant<top_type>),
    plain("LEFT", top_parent, &class_invariant<left_type>),
    plain("RIGHT", top_parent, &class_invariant<right_type>),
    plain("DIAMOND", diamond_parents, &class_invariant<diamond_type>),
    plain("HEIR", diamond_parent, nullptr),
    { 2, "COLLECTING", time_names, any_parent, time_types, 0, &collecting_invariant, time_offsets },
    { 2, "MOVED_HEIR", time_names, collecting_parent, time_types, 0, &class_invariant<moved_heir_type>, time_offsets },
    { 2, "CLOCK_HEIR", time_names, clock_parent, time_types, 0, nullptr, time_offsets },
    { 2, "LEAF", time_names, any_parent, time_types, 0, nullptr, time_offsets },
    { 2, "LINK", link_names, any_parent, link_types, 0, nullptr, two_word_offsets },
    { 2, "PAIR", pair_names, any_parent, pair_types, 0, nullptr, two_word_offsets },
    { 2, "LINK", link_names, any_parent, link_types, value_form_flag, nullptr, two_word_offsets },
};
std::uint32_t const body_sizes[test_type_count] = { 0, 0, 8, 8, 0, 0, 0, 0, 0, 8, 8, 8, 8, 16, 16, 16 };

} // namespace

ClassTable const test_class_table { entries, body_sizes };

// The object lies in the caller's block, so the returned reference lasts no longer than that
// block.
Reference lay_out(ValueBlock<8>& block, std::uint32_t type_word, Time time)
{
    fill_memory(&block, 0, sizeof block);
    block.header.type_word = type_word;
    time_of(block.reference()) = time;
    return block.reference();
}

bool is_valid_time(Reference current, std::int32_t hour, std::int32_t minute)
{
    Routine routine("is_valid_time", clock_type, &current);
    routine.step(1);
    bool const result = 0 <= hour && hour <= 23 && 0 <= minute && minute <= 59;
    routine.end(2);
    return result;
}

void set(Reference current, std::int32_t hour, std::int32_t minute)
{
    Routine routine("set", clock_type, &current);
    if (routine.checks_contracts())
        routine.require(1, "arguments_valid", [&] { return is_valid_time(current, hour, minute); });
    routine.step(2);
    time_of(current).hour = hour;
    routine.step(3);
    // With an error of 1, setting minute 30 stores 31: clause 4 still holds and clause 5 turns out
    // false.
    time_of(current).minute = minute + faults.set_minute_error;
    if (routine.checks_contracts()) {
        routine.ensure(4, "new_hour_accepted", [&] { return time_of(current).hour == hour; });
        routine.ensure(5, "new_minute_accepted", [&] { return time_of(current).minute == minute; });
    }
    routine.end(6);
}

void tick(Reference current)
{
    Routine routine("tick", clock_type, &current);
    std::int32_t old_minute = 0;
    std::int32_t old_hour = 0;
    if (routine.checks_contracts()) {
        routine.save_entry_values([&] {
            // Records the contract flag and the step as they stand while entry values are read,
            // before step 1.
            entry_reads.push_back(EntryRead { evaluating_contract, routine.frame().step });
            old_minute = time_of(current).minute;
            old_hour = time_of(current).hour;
        });
    }
    routine.step(1);
    // 13:59 becomes 14:00 and 23:59 becomes 00:00: the minute wraps to 0, and only then does the
    // hour move on.
    time_of(current).minute = (time_of(current).minute + 1) % 60;
    routine.step(2);
    if (time_of(current).minute == 0) {
        routine.step(3);
        time_of(current).hour = (time_of(current).hour + 1) % 24;
    }
    if (routine.checks_contracts()) {
        routine.ensure(4, "next_minute_set", [&] { return time_of(current).minute == (old_minute + 1) % 60; });
        // The saved minute decides, as the current one is already changed: 59 expects the next
        // hour, 58 the same one.
        routine.ensure(5, "next_hour_set", [&] {
            return time_of(current).hour == (old_minute == 59 ? (old_hour + 1) % 24 : old_hour);
        });
    }
    routine.end(6);
}

void make(Reference current, ValueBlock<8>& block, Plan const& plan)
{
    // Void before their addresses go to Routine: a walk of the local stack looks at what each
    // listed variable holds.
    Reference clock = nullptr;
    Reference created = nullptr; // The creation temporary.
    Routine routine("make", root_type, &clock, &created, &current);
    routine.step(1);
    if (faults.allocation_fails)
        raise_runtime_exception(ExceptionCode::no_more_memory, "object allocation");
    created = lay_out(block, std::uint32_t(plan.created), plan.initial); // Stands in for a heap creation.
    // Checked through `created` while `clock` is still void, so a false invariant leaves the
    // object unassigned.
    if (routine.checks_contracts())
        check_invariants(created, 1);
    clock = created;
    routine.step(2);
    set(clock, plan.set_to.hour, plan.set_to.minute);
    routine.step(3);
    tick(clock);
    routine.end(4);
}

// Pushes filler clauses until exactly `room` records fit in the current chunk and, with `fresh`,
// no chunk follows it that an overflow could reuse. A chunk is entered by a push, so `room` must
// be below its size unless the stack already fits.
void fill_records_to_room(std::size_t room, bool fresh)
{
    while (std::size_t(record_stack.end - record_stack.top) != room || (fresh && record_stack.current->next)) {
        push_contract_clause("filler", RecordKind::postcondition);
        evaluating_contract = contract_clear;
    }
}

namespace {
// One void variable serves for every filler entry; it outlives them, and void is a value that
// stack_fault accepts.
Reference void_variable = nullptr;

void fill_locals_to(Reference** end)
{
    while (local_stack.top != end)
        *local_stack.top++ = &void_variable;
}
} // namespace

void fill_locals_to_room(std::size_t room, bool fresh)
{
    // A chunk with too little room is filled up and the next entered. For room 3 without `fresh`,
    // 5 free slots take two fillers; 2 free slots are both used, and the next chunk is filled
    // until 3 remain.
    while (std::size_t(local_stack.end - local_stack.top) < room || (fresh && local_stack.current->next)) {
        fill_locals_to(local_stack.end);
        *extend_local_stack(1) = &void_variable;
    }
    fill_locals_to(local_stack.end - room);
}

std::size_t chunks_after(RecordChunk const* chunk)
{
    std::size_t count = 0;
    // Counting starts behind the given chunk, which must not be null: the last of a chain gives 0.
    for (chunk = chunk->next; chunk; chunk = chunk->next)
        ++count;
    return count;
}

std::size_t chunks_after(LocalChunk const* chunk)
{
    std::size_t count = 0;
    for (chunk = chunk->next; chunk; chunk = chunk->next)
        ++count;
    return count;
}

void reset_test_classes()
{
    faults = Faults {};
    invariant_runs.clear();
    entry_reads.clear();
}

} // namespace meridor::testing
