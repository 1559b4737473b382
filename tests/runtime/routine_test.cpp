// The routine protocol on calls that return: the steps a frame shows, the clauses and entry values
// that run or are skipped, and the stacks as they were before the call.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/evaluating_contract.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "runtime/signal_hold.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/recorder.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {
namespace {

// Each table row runs one routine with the contract flag clear or set while a Recorder collects
// probe events, and the test body compares those events with the row. Everything that depends on
// the live state, the stack snapshots and the flag, is captured around the call first. The
// recorded steps, clause pushes and pops, entry reads and invariant runs are judged afterwards.
enum class Call { set_12_30, set_25_0, tick, is_valid_time, make };

// Rows with evaluating set expect no clauses, entry reads or invariant runs, because a call made
// from inside a contract leaves its own contracts out.
struct CallCase {
    char const* name;
    Call call;
    bool evaluating;          // entered while evaluating_contract is set
    Time before;
    // This may differ from the routine called: one row calls set but watches is_valid_time, and an
    // empty steps list then shows that the query never ran.
    char const* watched;      // the routine whose steps are compared
    std::vector<int> steps;
    Time after;
    // One list serves both pushes and pops, so it assumes clauses do not nest: a postcondition
    // inside a precondition would push pre, post but pop post, pre.
    std::vector<int> clauses; // kinds of the clause records pushed and popped, in order
    std::size_t entry_reads;  // times tick read its entry values
    std::size_t invariant_runs;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(CallCase const& c, std::ostream* out) { *out << c.name; }

class ProtocolCall : public ProtocolTest, public ::testing::WithParamInterface<CallCase> {
protected:
    void run(Call call)
    {
        switch (call) {
        case Call::set_12_30: set(clock(), 12, 30); break;
        case Call::set_25_0: set(clock(), 25, 0); break;
        case Call::tick: tick(clock()); break;
        case Call::is_valid_time: is_valid_time(clock(), 12, 30); break;
        case Call::make: make(root(), m_clock, Plan {}); break;
        }
    }
};

constexpr int pre = int(RecordKind::precondition);
constexpr int post = int(RecordKind::postcondition);
constexpr int inv = int(RecordKind::class_invariant);

TEST_P(ProtocolCall, ShowsItsStepsInOrderAndLeavesBothStacksAsTheyWere)
{
    CallCase const& c = GetParam();
    time_of(clock()) = c.before;
    std::uint32_t const flag = c.evaluating ? contract_set : contract_clear;
    evaluating_contract = flag;
    StackSnapshot const before = StackSnapshot::now();

    Recorder recorder;
    run(c.call);
    StackSnapshot const after = StackSnapshot::now();
    std::uint32_t const flag_after = evaluating_contract;
    // Cleared before the checks so that the set flag of an evaluating row does not outlast the
    // call.
    evaluating_contract = contract_clear;

    EXPECT_EQ(recorder.steps_of(c.watched), c.steps);
    // A call entered with the flag set must return with it still set, not clear it as if its own
    // clause had set it.
    EXPECT_EQ(flag_after, flag);
    EXPECT_EQ(after, before);
    // make's row leaves its after time empty, so comparing it would wrongly demand 0:00.
    if (c.call != Call::make) {
        EXPECT_EQ(time_of(clock()).hour, c.after.hour);
        EXPECT_EQ(time_of(clock()).minute, c.after.minute);
    }

    for (Seen const& pushed : recorder.of(probe::Event::frame_pushed))
        EXPECT_EQ(pushed.step, 0) << pushed.name << "'s frame does not start at 0";
    for (Seen const& step : recorder.of(probe::Event::step)) {
        EXPECT_EQ(step.top_local, step.target) << step.name << " @" << step.step << ": the top slot does not hold the target";
        // Holds cover only the stack changes; the routine's own code between them must stay open
        // to signals.
        EXPECT_EQ(step.signal_hold_depth, 0) << step.name << " @" << step.step << " runs with signals held back";
    }
    for (Seen const& change : recorder.of(probe::Event::stack_change))
        EXPECT_GE(change.signal_hold_depth, 1) << change.name << " changes a stack without holding signals back";
    EXPECT_EQ(signal_hold_depth.load(), 0);

    std::vector<int> pushed_clauses;
    for (Seen const& pushed : recorder.of(probe::Event::clause_pushed))
        pushed_clauses.push_back(pushed.kind);
    std::vector<int> popped_clauses;
    for (Seen const& popped : recorder.of(probe::Event::record_popped)) {
        // Frames and clauses share the pop event, so set's own frame and is_valid_time's are
        // dropped here.
        if (popped.kind == int(RecordKind::call_frame))
            continue;
        popped_clauses.push_back(popped.kind);
        EXPECT_EQ(popped.flag, contract_clear) << "a clause of kind " << popped.kind << " was popped with the flag set";
    }
    EXPECT_EQ(pushed_clauses, c.clauses);
    EXPECT_EQ(popped_clauses, c.clauses);
    EXPECT_TRUE(recorder.of(probe::Event::violation).empty());

    ASSERT_EQ(entry_reads.size(), c.entry_reads);
    for (EntryRead const& read : entry_reads) {
        EXPECT_EQ(read.evaluating_contract, contract_set);
        // Entry values are read before the body reaches step 1, while they still show the state at
        // the call.
        EXPECT_EQ(read.step, 0);
    }
    EXPECT_EQ(invariant_runs.size(), c.invariant_runs);
}

// Contract steps vanish under evaluation: set loses 1, 4 and 5, leaving 2, 3, 6. tick shows step 3
// only when the minute wraps, as from 12:59 to 13:00. make's six clauses are the invariant check
// at its step 1, then set's precondition and two postconditions, then tick's two postconditions.
INSTANTIATE_TEST_SUITE_P(Routine, ProtocolCall,
    ::testing::Values(
        CallCase { "set", Call::set_12_30, false, {}, "set", { 1, 2, 3, 4, 5, 6 }, { 12, 30 }, { pre, post, post }, 0, 0 },
        CallCase { "query_in_a_precondition", Call::set_12_30, false, {}, "is_valid_time", { 1, 2 }, { 12, 30 }, { pre, post, post }, 0, 0 },
        CallCase { "tick", Call::tick, false, { 12, 30 }, "tick", { 1, 2, 4, 5, 6 }, { 12, 31 }, { post, post }, 1, 0 },
        CallCase { "tick_runs_its_nested_step", Call::tick, false, { 12, 59 }, "tick", { 1, 2, 3, 4, 5, 6 }, { 13, 0 }, { post, post }, 1, 0 },
        CallCase { "make", Call::make, false, {}, "make", { 1, 2, 3, 4 }, {}, { inv, pre, post, post, post, post }, 1, 1 },
        CallCase { "set_while_evaluating", Call::set_12_30, true, {}, "set", { 2, 3, 6 }, { 12, 30 }, {}, 0, 0 },
        CallCase { "set_while_evaluating_calls_no_query", Call::set_12_30, true, {}, "is_valid_time", {}, { 12, 30 }, {}, 0, 0 },
        CallCase { "set_while_evaluating_skips_a_false_precondition", Call::set_25_0, true, {}, "set", { 2, 3, 6 }, { 25, 0 }, {}, 0, 0 },
        CallCase { "query_while_evaluating", Call::is_valid_time, true, {}, "is_valid_time", { 1, 2 }, {}, {}, 0, 0 },
        CallCase { "tick_while_evaluating", Call::tick, true, { 12, 30 }, "tick", { 1, 2, 6 }, { 12, 31 }, {}, 0, 0 },
        CallCase { "tick_while_evaluating_runs_its_nested_step", Call::tick, true, { 23, 59 }, "tick", { 1, 2, 3, 6 }, { 0, 0 }, {}, 0, 0 },
        CallCase { "make_while_evaluating", Call::make, true, {}, "make", { 1, 2, 3, 4 }, {}, {}, 0, 0 }),
    [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace meridor::testing
