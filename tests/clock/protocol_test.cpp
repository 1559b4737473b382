/*
 * Compares the complete event sequences of set, tick and is_valid_time with fixed lists, on every
 * clock kind. One test takes a clock from 0:00 to 12:30 and on to 12:31 with contracts evaluated,
 * where clauses and saved entry values must appear in order. The other enters the routines with
 * the evaluating flag already set, where only frames and steps may appear.
 */
#include "runtime/evaluating_contract.h"
#include "tests/clock/clock_fixture.h"

namespace meridor::testing {
namespace {

using Lines = std::vector<std::string>;

// Holds for an accepted time only. The flag is set while the precondition calls is_valid_time, so
// that frame pops with it set, while the frame of set pops with it clear.
Lines set_12_30(std::string const& writer)
{
    return {
        "frame set " + writer,
        "set @1",
        "precondition arguments_valid",
        "frame is_valid_time " + writer, // inside the clause: no contract of its own
        "is_valid_time @1",
        "is_valid_time @2",
        "pop frame set",
        "pop precondition clear",
        "set @2",
        "set @3",
        "set @4",
        "postcondition new_hour_accepted",
        "pop postcondition clear",
        "set @5",
        "postcondition new_minute_accepted",
        "pop postcondition clear",
        "set @6",
        "pop frame clear",
    };
}

// Step 3 is absent because minute 30 goes to 31 without wrapping. The entry values are saved at
// step 0, before an instruction can change the time.
Lines tick_from_12_30(std::string const& writer)
{
    return {
        "frame tick " + writer,
        "entry values tick @0 set",
        "tick @1",
        "tick @2",
        "tick @4",
        "postcondition next_minute_set",
        "pop postcondition clear",
        "tick @5",
        "postcondition next_hour_set",
        "pop postcondition clear",
        "tick @6",
        "pop frame clear",
    };
}

using Protocol = ClockTestWithParam<ClockKind>;

// What make does to each clock: the same steps, clauses and order on every kind; only the
// writing class differs, and it is that of the declaring class, never of an heir.
TEST_P(Protocol, SetThenTickRecordTheDeclaringClassOnEveryKind)
{
    ClockKind const& kind = GetParam();
    ClockBlock clock(kind.type_word);
    // A copy, so the comparison at the end is with the header as it was before the calls.
    Header const header = clock.header();

    Recorder recorder;
    kind.set(clock.reference(), 12, 30);
    EXPECT_EQ(protocol(recorder), set_12_30(kind.writer_class));
    // set brings two frames, its own and that of is_valid_time in its precondition; both must name
    // the clock and the declaring class.
    for (Seen const& frame : recorder.of(probe::Event::frame_pushed)) {
        EXPECT_EQ(frame.target, clock.reference());
        EXPECT_EQ(frame.origin, kind.writer);
    }

    recorder.clear();
    kind.tick(clock.reference());
    EXPECT_EQ(protocol(recorder), tick_from_12_30(kind.writer_class));
    EXPECT_EQ(recorder.of(probe::Event::frame_pushed).at(0).target, clock.reference());

    EXPECT_EQ(clock.time(), std::pair(12, 31));
    EXPECT_EQ(clock.header().type_word, header.type_word);
    EXPECT_EQ(clock.header().size_word, 0u);
}

// Called from inside a clause, a routine evaluates no contract and saves no entry value, but
// runs and numbers its instructions, and leaves the flag set.
TEST_P(Protocol, EnteredWhileEvaluatingAContractChecksNothing)
{
    ClockKind const& kind = GetParam();
    std::string const writer = kind.writer_class;
    ClockBlock clock(kind.type_word, { 23, 59 });
    // Stands in for a surrounding clause. The flag outlives the test, hence the reset in the last
    // line.
    evaluating_contract = contract_set;
    Recorder recorder;

    // With contracts evaluated, hour 24 would be refused; that it is stored shows that
    // arguments_valid did not run.
    kind.set(clock.reference(), 24, 0);
    EXPECT_EQ(clock.time(), std::pair(24, 0));
    // Steps 1, 4 and 5 belong to the clauses and are missing; the others keep their numbers.
    EXPECT_EQ(protocol(recorder), (Lines { "frame set " + writer, "set @2", "set @3", "set @6", "pop frame set" }));
    EXPECT_EQ(evaluating_contract, contract_set);

    recorder.clear();
    kind.tick(clock.reference());
    EXPECT_EQ(clock.time(), std::pair(24, 1));
    EXPECT_EQ(protocol(recorder), (Lines { "frame tick " + writer, "tick @1", "tick @2", "tick @6", "pop frame set" }));

    recorder.clear();
    time_of(clock.reference()) = { 23, 59 };
    kind.tick(clock.reference());
    EXPECT_EQ(clock.time(), std::pair(0, 0));
    // 59 + 1 wraps to 0, so step 3 runs as well and takes the hour from 23 to 0.
    EXPECT_EQ(recorder.steps_of("tick"), (std::vector<int> { 1, 2, 3, 6 }));

    recorder.clear();
    EXPECT_FALSE(kind.is_valid_time(clock.reference(), 24, 0));
    EXPECT_EQ(protocol(recorder), (Lines { "frame is_valid_time " + writer, "is_valid_time @1", "is_valid_time @2", "pop frame set" }));
    EXPECT_EQ(evaluating_contract, contract_set);
    evaluating_contract = contract_clear;
}

INSTANTIATE_TEST_SUITE_P(Clock, Protocol, ::testing::ValuesIn(clock_kinds), [](auto const& info) { return std::string(info.param.name); });

} // namespace
} // namespace meridor::testing
