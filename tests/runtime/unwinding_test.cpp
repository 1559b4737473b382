// The unwinding, read on the trace entries: which records give an entry, in which order, with
// which code, routine, step, tag, object, origin and effect; what stays on the stacks for it; and
// the failures of the protocol's own operations when no memory can be had.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/invariants.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/routine.h"
#include "tests/support/allocation_refusal.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/recorder.h"
#include "tests/support/stack_access.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

enum class Who { none, root, clock };

struct Entry {
    ExceptionCode code;
    char const* routine;
    std::int32_t step;
    char const* tag;
    Who object;
    DynamicType origin;
    Effect effect;
};

Entry const root_exit { ExceptionCode::routine_failure, "test's root", 0, nullptr, Who::none, 0, Effect::exit };

std::string text(char const* s) { return s ? s : "(none)"; }

class UnwindingTest : public ProtocolTest {
protected:
    Reference object_of(Who who)
    {
        switch (who) {
        case Who::none: return nullptr;
        case Who::root: return root();
        case Who::clock: return clock();
        }
        return nullptr;
    }

    void expect_entries(ExceptionTrace const& trace, std::vector<Entry> const& expected)
    {
        EXPECT_EQ(trace.omitted, 0u);
        ASSERT_EQ(trace.count, expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            TraceEntry const& got = trace.entries[i];
            Entry const& want = expected[i];
            Reference const object = object_of(want.object);
            SCOPED_TRACE("entry " + std::to_string(i));
            EXPECT_EQ(got.code, want.code);
            EXPECT_EQ(text(got.routine), text(want.routine));
            EXPECT_EQ(got.step, want.step);
            EXPECT_EQ(text(got.tag), text(want.tag));
            EXPECT_EQ(got.object, object);
            EXPECT_EQ(got.object_type, object ? dynamic_type_of(object) : -1);
            EXPECT_EQ(got.origin, want.origin);
            EXPECT_EQ(got.effect, want.effect);
        }
    }
};

struct UnwindCase {
    char const* name;
    Faults faults;
    Plan plan;
    bool on_a_value_clock;            // set called straight on a value clock, not through make
    int violated;                     // the kind of the false clause; 0 for an exception of the run-time
    std::vector<Entry> entries;
    std::size_t records_left;         // above the test's own, for the unwinding
    std::size_t slots_left;
    std::vector<std::string> invariant_runs;
};
void PrintTo(UnwindCase const& c, std::ostream* out) { *out << c.name; }

constexpr Faults no_fault {};
constexpr Faults minute_off { 1, -1, false };

std::vector<UnwindCase> const unwind_cases {
    { "false_precondition", no_fault, { clock_type, {}, { 25, 0 } }, false, int(RecordKind::precondition),
        { { ExceptionCode::precondition, "set", 1, "arguments_valid", Who::clock, clock_type, Effect::fail },
            { ExceptionCode::routine_failure, "make", 2, nullptr, Who::root, root_type, Effect::fail }, root_exit },
        3, 4, { "CLOCK" } },
    { "false_postcondition_at_step_5", minute_off, {}, false, int(RecordKind::postcondition),
        { { ExceptionCode::postcondition, "set", 5, "new_minute_accepted", Who::clock, clock_type, Effect::fail },
            { ExceptionCode::routine_failure, "set", 5, nullptr, Who::clock, clock_type, Effect::fail },
            { ExceptionCode::routine_failure, "make", 2, nullptr, Who::root, root_type, Effect::fail }, root_exit },
        3, 4, { "CLOCK" } },
    { "false_postcondition_on_a_value_clock", minute_off, {}, true, int(RecordKind::postcondition),
        { { ExceptionCode::postcondition, "set", 5, "new_minute_accepted", Who::clock, clock_type, Effect::fail },
            { ExceptionCode::routine_failure, "set", 5, nullptr, Who::clock, clock_type, Effect::fail }, root_exit },
        2, 1, {} },
    { "false_invariant_after_a_creation", no_fault, { clock_type, { 24, 0 }, { 12, 30 } }, false, int(RecordKind::class_invariant),
        { { ExceptionCode::class_invariant, "make", 1, "state_valid", Who::root, root_type, Effect::fail },
            { ExceptionCode::routine_failure, "make", 1, nullptr, Who::root, root_type, Effect::fail }, root_exit },
        2, 4, { "CLOCK" } },
    { "false_invariant_of_an_ancestor", { 0, right_type, false }, { diamond_type, {}, { 12, 30 } }, false, int(RecordKind::class_invariant),
        { { ExceptionCode::class_invariant, "make", 1, "right_holds", Who::root, root_type, Effect::fail },
            { ExceptionCode::routine_failure, "make", 1, nullptr, Who::root, root_type, Effect::fail }, root_exit },
        2, 4, { "TOP", "LEFT", "RIGHT" } },
    { "exception_of_the_run_time", { 0, -1, true }, {}, false, 0,
        { { ExceptionCode::no_more_memory, "make", 0, "object allocation", Who::root, root_type, Effect::fail },
            { ExceptionCode::routine_failure, "make", 1, nullptr, Who::root, root_type, Effect::fail }, root_exit },
        1, 3, {} },
};

// Each case far from a chunk edge, and with the records of the call falling on either side of one.
using WhereOnTheStack = std::optional<std::size_t>; // room left in the record chunk, or far from an edge

std::string name_of_unwinding(::testing::TestParamInfo<std::tuple<UnwindCase, WhereOnTheStack>> const& info)
{
    auto const& [c, room] = info.param;
    return std::string(c.name) + (room ? "_with_room_" + std::to_string(*room) : "");
}

class Unwinding : public UnwindingTest, public ::testing::WithParamInterface<std::tuple<UnwindCase, WhereOnTheStack>> { };

TEST_P(Unwinding, GivesTheEntriesOfTheRecordsFromTheTopAndLeavesThemInPlace)
{
    auto const& [c, room] = GetParam();
    faults = c.faults;
    if (room)
        fill_records_to_room(*room);
    std::size_t const depth = record_stack_depth();
    Reference** const local_top = local_stack.top;

    Recorder recorder;
    ExceptionTrace const trace = unwound_by([&] {
        if (c.on_a_value_clock) {
            lay_out(m_clock, value_mark | clock_value_type);
            set(clock(), 12, 30);
        } else {
            make(root(), m_clock, c.plan);
        }
    });

    expect_entries(trace, c.entries);
    EXPECT_FALSE(trace.out_of_memory);
    StacksAtUnwinding const& left = stacks_at_unwinding;
    EXPECT_EQ(left.record_depth, depth + c.records_left) << "records were popped on the way out, or left behind";
    EXPECT_EQ(left.local_top - local_top, std::ptrdiff_t(c.slots_left)) << "slots were given back on the way out";
    EXPECT_EQ(left.evaluating_contract, contract_clear);

    std::vector<Seen> const violations = recorder.of(probe::Event::violation);
    if (c.violated) {
        EXPECT_EQ(int(left.top.head.kind), c.violated) << "the false clause's record is not on top";
        if (c.violated == int(RecordKind::class_invariant)) {
            EXPECT_EQ(left.top.clause.object, clock()) << "the invariant clause's record lost the object under test";
        }
        ASSERT_EQ(violations.size(), 1u);
        EXPECT_EQ(violations[0].kind, c.violated);
        EXPECT_EQ(violations[0].flag, contract_clear) << "the violation was raised with the flag set";
    } else {
        EXPECT_TRUE(violations.empty());
        EXPECT_EQ(left.top.head.kind, RecordKind::call_frame);
    }
    std::vector<std::string> runs;
    for (InvariantRun const& run : invariant_runs)
        runs.push_back(run.class_name);
    EXPECT_EQ(runs, c.invariant_runs);
}

INSTANTIATE_TEST_SUITE_P(Unwinding, Unwinding,
    ::testing::Combine(::testing::ValuesIn(unwind_cases),
        ::testing::Values(WhereOnTheStack {}, WhereOnTheStack { 0 }, WhereOnTheStack { 1 }, WhereOnTheStack { 2 }, WhereOnTheStack { 3 })),
    name_of_unwinding);

// A routine that calls itself `depth` times, then set on the clock with its minute wrong.
void descend(Reference current, Reference clock, int depth)
{
    Routine routine("descend", root_type, &clock, &current);
    routine.step(1);
    if (depth > 0)
        descend(current, clock, depth - 1);
    else
        set(clock, 12, 30);
    routine.end(2);
}

// More entries than the trace holds: the first ones are kept, the rest counted, and the last,
// the outermost frame's, is still there.
TEST_F(UnwindingTest, ADeepFailureKeepsTheFirstEntriesAndTheOutermost)
{
    faults = minute_off;
    int const depth = int(trace_capacity) + 10;
    ExceptionTrace const trace = unwound_by([&] { descend(root(), clock(), depth); });
    std::size_t const entries = 2 + std::size_t(depth) + 1 + 1; // clause, set, descend's, the root's
    ASSERT_EQ(trace.count, trace_capacity);
    EXPECT_EQ(trace.omitted, entries - trace_capacity);
    EXPECT_EQ(trace.entries[0].code, ExceptionCode::postcondition);
    EXPECT_EQ(text(trace.entries[1].routine), "set");
    EXPECT_EQ(text(trace.entries[trace_capacity - 2].routine), "descend");
    EXPECT_EQ(text(trace.entries[trace_capacity - 1].routine), "test's root");
    EXPECT_EQ(trace.entries[trace_capacity - 1].effect, Effect::exit);
}

// A routine whose frame shows a retry or a handler under way, calling set with its minute wrong.
void flagged(Reference current, Reference clock, std::uint8_t retrying, std::uint8_t in_exception_handler)
{
    Routine routine("flagged", root_type, &clock, &current);
    routine.frame().retrying = retrying;
    routine.frame().in_exception_handler = in_exception_handler;
    routine.step(1);
    set(clock, 12, 30);
    routine.end(2);
}

struct FlagCase {
    char const* name;
    std::uint8_t retrying;
    std::uint8_t in_exception_handler;
    char const* effect;
    char rule; // the rule under the frame's entry
};
void PrintTo(FlagCase const& c, std::ostream* out) { *out << c.name; }

class FrameFlags : public UnwindingTest, public ::testing::WithParamInterface<FlagCase> { };

// The Effect column of a frame's entry comes from the frame's own flags, read by the unwinding;
// a retry is ruled off with '=', and only its entry.
TEST_P(FrameFlags, GiveTheEffectOfTheFramesEntryAndItsRule)
{
    FlagCase const& c = GetParam();
    faults = minute_off;
    ExceptionTrace const trace = unwound_by([&] { flagged(root(), clock(), c.retrying, c.in_exception_handler); });
    std::string const report = mask_addresses(report_text(trace));

    // set's entry, the flagged frame's after it, and the start of the outermost frame's.
    std::string const entries = "CLOCK               set @5\n"
                                "<XXXXXXXXXXXXXXXX>                         Routine failure.              Fail\n"
        + std::string(79, '-') + "\n"
        + "ROOT                flagged @1\n"
          "<XXXXXXXXXXXXXXXX>                         Routine failure.              "
        + c.effect + "\n" + std::string(79, c.rule) + "\n" + "                    test's root\n";
    EXPECT_NE(report.find(entries), std::string::npos) << report;
    EXPECT_EQ(report.find(std::string(79, '=')) != std::string::npos, c.rule == '=') << report;
}

INSTANTIATE_TEST_SUITE_P(Unwinding, FrameFlags,
    ::testing::Values(FlagCase { "neither", 0, 0, "Fail", '-' }, FlagCase { "retrying", 1, 0, "Retry", '=' },
        FlagCase { "in_exception_handler", 0, 1, "Rescue", '-' }),
    [](auto const& info) { return std::string(info.param.name); });

// The protocol's own operations when no memory can be had: the exception, the out-of-memory mark
// and no record or slot half taken.
enum class Edge { record_chunk, local_chunk, visited_table };

struct MemoryCase {
    char const* name;
    char const* refused;
    Edge edge;
    std::size_t room;
    std::vector<Entry> entries;
    std::size_t records_left;
    std::size_t slots_left;
    bool evaluating = false; // raised while a clause is under evaluation
};
void PrintTo(MemoryCase const& c, std::ostream* out) { *out << c.name; }

// The walk keeps its visited table for the run: only a table with more types than any before
// makes it take memory again. Each use is bigger than the last.
ClassTable const& table_with_more_types()
{
    static std::vector<ClassEntry> entries;
    static std::vector<std::uint32_t> body_sizes;
    static ClassTable table;
    std::size_t const count = std::max<std::size_t>(entries.size(), 239) + 16;
    entries.assign(test_class_table.entries.begin(), test_class_table.entries.end());
    entries.resize(count, ClassEntry { 0, "UNUSED", nullptr, test_class_table.entries[0].parents, nullptr, 0, nullptr, nullptr });
    body_sizes.assign(count, 0);
    table = ClassTable { entries, body_sizes };
    return table;
}

class OutOfMemory : public UnwindingTest, public ::testing::WithParamInterface<MemoryCase> { };

TEST_P(OutOfMemory, RaisesMarksTheRunAndLeavesNoPartialRecord)
{
    MemoryCase const& c = GetParam();
    switch (c.edge) {
    case Edge::record_chunk: fill_records_to_room(c.room, true); break;
    case Edge::local_chunk: fill_locals_to_room(c.room, true); break;
    case Edge::visited_table: class_table = &table_with_more_types(); break;
    }
    std::size_t const depth = record_stack_depth();
    Record* const record_top = record_stack.top;
    Reference** const local_top = local_stack.top;
    LocalChunk* const local_chunk = local_stack.current;
    std::size_t const local_chunks = local_stack_chunks();
    std::size_t const record_chunks = record_stack_chunks();
    refuse_allocations(c.refused, 1);

    ExceptionTrace const trace = unwound_by([&] { make(root(), m_clock, Plan {}); });

    expect_entries(trace, c.entries);
    EXPECT_TRUE(trace.out_of_memory);
    StacksAtUnwinding const& left = stacks_at_unwinding;
    EXPECT_EQ(left.record_depth, depth + c.records_left);
    EXPECT_EQ(left.record_chunks, record_chunks);
    EXPECT_EQ(left.local_top - local_top, std::ptrdiff_t(c.slots_left));
    EXPECT_EQ(left.local_chunks, local_chunks);
    EXPECT_EQ(left.evaluating_contract, c.evaluating ? contract_set : contract_clear);
    if (c.records_left == 0) {
        EXPECT_EQ(left.record_top, record_top) << "a frame was half pushed";
    } else {
        EXPECT_EQ(left.top.head.kind, c.evaluating ? RecordKind::precondition : RecordKind::call_frame) << "a record was half pushed";
    }
    if (c.slots_left == 0) {
        EXPECT_EQ(left.local_chunk, local_chunk) << "the local stack was left in a chunk it could not have";
    }
}

INSTANTIATE_TEST_SUITE_P(Unwinding, OutOfMemory,
    ::testing::Values(
        MemoryCase { "no_record_chunk_for_a_frame", "record chunk", Edge::record_chunk, 0,
            { { ExceptionCode::out_of_memory, "test's root", 0, "call frame", Who::none, 0, Effect::fail }, root_exit }, 0, 3 },
        MemoryCase { "no_record_chunk_for_a_clause", "record chunk", Edge::record_chunk, 1,
            { { ExceptionCode::no_more_memory, "make", 0, "clause record", Who::root, root_type, Effect::fail },
                { ExceptionCode::routine_failure, "make", 1, nullptr, Who::root, root_type, Effect::fail }, root_exit },
            1, 4 },
        // make's check (three records deep, popped again), then set and its precondition fill the
        // chunk: is_valid_time's frame finds none. The precondition under evaluation did not fail.
        MemoryCase { "no_record_chunk_for_a_frame_inside_a_clause", "record chunk", Edge::record_chunk, 3,
            { { ExceptionCode::out_of_memory, "set", 0, "call frame", Who::clock, clock_type, Effect::fail },
                { ExceptionCode::routine_failure, "set", 1, nullptr, Who::clock, clock_type, Effect::fail },
                { ExceptionCode::routine_failure, "make", 2, nullptr, Who::root, root_type, Effect::fail }, root_exit },
            3, 5, true },
        MemoryCase { "no_local_chunk", "local chunk", Edge::local_chunk, 2,
            { { ExceptionCode::out_of_memory, "test's root", 0, "local stack", Who::none, 0, Effect::fail }, root_exit }, 0, 0 },
        MemoryCase { "no_visited_table", "visited table", Edge::visited_table, 0,
            { { ExceptionCode::out_of_memory, "make", 0, "visited table", Who::root, root_type, Effect::fail },
                { ExceptionCode::routine_failure, "make", 1, nullptr, Who::root, root_type, Effect::fail }, root_exit },
            1, 3 }),
    [](auto const& info) { return std::string(info.param.name); });

// The visited table is taken at the first check that needs it and kept for the checks after it.
TEST_F(UnwindingTest, TheVisitedTableIsTakenOnceAndKept)
{
    class_table = &table_with_more_types();
    refuse_allocations("visited table", SIZE_MAX); // Counts the asks and refuses none.
    Reference object = lay_out(m_clock, diamond_type);
    check_invariants(object, 1);
    check_invariants(object, 1);
    EXPECT_EQ(allocations_asked(), 1u);
    EXPECT_EQ(invariant_runs.size(), 8u);
}

// A violation raised without a clause record on top has no clause to name: a run-time panic,
// whatever kind of clause it might have been.
using UnwindingDeathTest = UnwindingTest;

TEST_F(UnwindingDeathTest, AViolationWithoutAClauseRecordIsARunTimePanic)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunDirectory directory; // The panic's log goes there.
    char const* const report = "contract violation without a clause record:.*Run-time panic\\..*Panic";
    EXPECT_EXIT(
        {
            ASSERT_EQ(::chdir(directory.working().c_str()), 0);
            raise_contract_violation(); // The test's own frame is on top.
        },
        ::testing::ExitedWithCode(3), report);
    EXPECT_EXIT(
        {
            ASSERT_EQ(::chdir(directory.working().c_str()), 0);
            while (top_record())
                pop_record(record_stack);
            raise_contract_violation();
        },
        ::testing::ExitedWithCode(3), report);
}

} // namespace
} // namespace meridor::testing
