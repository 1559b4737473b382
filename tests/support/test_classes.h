#pragma once

// The tests' own small program, shared by the unit tests and the fixture programs: one class
// table, routines written with the routine protocol the way the program's routines are, with
// hooks that make them go wrong, and what lays out their objects and fills their stacks. It needs
// no test framework, so that a program the tests start can be built on it too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/class_table.h"
#include "runtime/local_stack.h"
#include "runtime/object.h"
#include "runtime/record_stack.h"

namespace meridor::testing {

// The tests' dynamic types. A clock's routines are written for clock_type; clock_value_type is
// the same class held as a value, and clock_heir_type an heir that adds nothing, so that its
// entries name the writing class. top .. heir form a diamond: heir -> diamond -> left, right -> top.
// A COLLECTING's invariant runs a full collection inside its clause; moved_heir inherits it and
// has an invariant of its own, which must be given the object where the collection put it.
// For the collector: a LINK refers to the next one through its first attribute, a PAIR through
// both; VALUE_LINK is the value form of LINK; a LEAF holds no reference.
enum : DynamicType {
    any_type = 0,
    root_type = 1,
    clock_type = 2,
    clock_value_type = 3,
    top_type = 4,
    left_type = 5,
    right_type = 6,
    diamond_type = 7,
    heir_type = 8,
    collecting_type = 9,
    moved_heir_type = 10,
    clock_heir_type = 11,
    leaf_type = 12,       // hour, minute: 8 bytes
    link_type = 13,       // next (reference) at 0, value at 8: 16 bytes
    pair_type = 14,       // left, right (references) at 0 and 8: 16 bytes
    value_link_type = 15,
    test_type_count = 16,
};

extern ClassTable const test_class_table;

struct Time {
    std::int32_t hour;
    std::int32_t minute;
};

inline Time& time_of(Reference clock) { return *static_cast<Time*>(clock); }
inline Reference& next_of(Reference link) { return *static_cast<Reference*>(link); }
inline std::int64_t& value_of(Reference link) { return *reinterpret_cast<std::int64_t*>(static_cast<std::byte*>(link) + 8); }
inline Reference& left_of(Reference pair) { return static_cast<Reference*>(pair)[0]; }
inline Reference& right_of(Reference pair) { return static_cast<Reference*>(pair)[1]; }

// Zero-fills the block, writes its header word and the time: an object as a creation leaves it.
Reference lay_out(ValueBlock<8>& block, std::uint32_t type_word, Time time = {});

// Ways to make the routines go wrong; a test's fixture resets them for every test.
struct Faults {
    std::int32_t set_minute_error = 0;     // set stores minute + this
    DynamicType false_invariant = -1;       // the type whose invariant clause is false
    bool allocation_fails = false;          // make's creation raises "No more memory."
};
extern Faults faults;

// What the invariant routines saw when they ran.
struct InvariantRun {
    std::string class_name;
    Reference object;
    std::int32_t where;
    bool object_is_a_root; // the object was the run-time's newest root while the routine ran
};
extern std::vector<InvariantRun> invariant_runs;

// What tick saw while it read its entry values.
struct EntryRead {
    std::uint32_t evaluating_contract;
    std::int32_t step;
};
extern std::vector<EntryRead> entry_reads;

// A query with one instruction: 1 the test, 2 end.
bool is_valid_time(Reference current, std::int32_t hour, std::int32_t minute);

// A command with a precondition and two postconditions: 1 arguments_valid; 2, 3 the assignments;
// 4 new_hour_accepted; 5 new_minute_accepted; 6 end.
void set(Reference current, std::int32_t hour, std::int32_t minute);

// A command with entry values and a nested instruction that may not run: 1 the new minute;
// 2 the conditional; 3 the new hour, inside it; 4 next_minute_set; 5 next_hour_set; 6 end.
void tick(Reference current);

// What make creates and does.
struct Plan {
    DynamicType created = clock_type;
    Time initial {};
    Time set_to { 12, 30 };
};

// A creation procedure: 1 creates an object of plan.created in `block` and checks its invariants;
// 2 set (plan.set_to) on it; 3 tick on it; 4 end. Its target is the root object.
void make(Reference current, ValueBlock<8>& block, Plan const& plan);

// Push filler clause records (they give no trace entry) until exactly `room` records are free in
// the current chunk of record_stack; with `fresh`, also until no chunk follows the current one, so
// that the next chunk must be taken from memory. The fixture removes them at the end of the test.
void fill_records_to_room(std::size_t room, bool fresh = false);

// The same for local_stack: moves the top over entries that hold the location of a void
// variable, into later chunks as needed. The fixture cuts the stack back at the end of the test.
void fill_locals_to_room(std::size_t room, bool fresh = false);

// Chunks that follow the given one: the spare, and any that should have been released.
std::size_t chunks_after(RecordChunk const* chunk);
std::size_t chunks_after(LocalChunk const* chunk);

// Puts the hooks and what the routines saw back as they start.
void reset_test_classes();

} // namespace meridor::testing
