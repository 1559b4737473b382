/*
 * Runs check_invariants on a clock block under each clock header word and compares the recorded
 * events with a fixed list. One suite uses the two ends of the valid range and needs the check to
 * return with the stacks and the evaluating flag as they were. The other stores out-of-range times
 * in the block and reads the exception trace that comes out. Both draw on one table of types,
 * which pairs a header word with the entry the walk should reach.
 */
#include <tuple>

#include "runtime/evaluating_contract.h"
#include "runtime/invariants.h"
#include "tests/clock/clock_fixture.h"

namespace meridor::testing {
namespace {

// Each clock dynamic type, and the one invariant routine that its walk reaches: the entry that
// holds it, and the class whose is_valid_time its clause calls.
struct ClockType {
    char const* name;
    std::uint32_t type_word;
    // Differs from the type in the header where the walk ends at another type's entry: 24 reaches
    // that of 23, and 27 that of 25.
    DynamicType invariant_entry;
    char const* declaring_class;
};

ClockType const clock_types[] = {
    { "type_22", 22, 22, "CLOCK_EXPANDED" },
    { "type_23", value_mark | 23, 23, "CLOCK_EXPANDED" },
    { "type_24", 24, 23, "CLOCK_EXPANDED" },
    { "type_25", 25, 25, "CLOCK" },
    { "type_26", value_mark | 26, 26, "CLOCK" },
    { "type_27", value_mark | 27, 25, "CLOCK" },
};

void PrintTo(ClockType const& type, std::ostream* out) { *out << type.name; }

std::vector<std::string> one_check(ClockType const& type)
{
    // A std::string, so that + can join it to the literals below; two char pointers could not be
    // added.
    std::string const declaring = type.declaring_class;
    // The frame's pop reads set because is_valid_time runs inside the clause; only the pop of the
    // clause itself reads clear.
    return {
        "invariant of " + declaring + " (" + std::to_string(type.invariant_entry) + ")",
        "invariant state_valid",
        "frame is_valid_time " + declaring,
        "is_valid_time @1",
        "is_valid_time @2",
        "pop frame set",
        "pop invariant clear",
    };
}

using InvariantWalk = ClockTestWithParam<ClockType>;

// Every check runs exactly one state_valid, whatever `where` is, also when checks follow each
// other on one object.
TEST_P(InvariantWalk, RunsOneStateValidPerCheck)
{
    ClockType const& type = GetParam();
    for (TimeOfDay time : { TimeOfDay { 0, 0 }, TimeOfDay { 23, 59 } }) {
        ClockBlock clock(type.type_word, time);
        for (std::int32_t where : { 1, 0, 1 }) {
            // Taken anew in each round, so a record left behind by one check shows in that round.
            StackSnapshot const before = StackSnapshot::now();
            Recorder recorder;
            expect_returns([&] { check_invariants(clock.reference(), where); });
            EXPECT_EQ(protocol(recorder), one_check(type));
            EXPECT_EQ(recorder.of(probe::Event::clause_pushed).at(0).target, clock.reference());
            EXPECT_EQ(recorder.of(probe::Event::frame_pushed).at(0).target, clock.reference());
            EXPECT_EQ(evaluating_contract, contract_clear);
            EXPECT_EQ(StackSnapshot::now(), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Clock, InvariantWalk, ::testing::ValuesIn(clock_types), [](auto const& info) { return std::string(info.param.name); });

struct BadTime {
    char const* name;
    TimeOfDay time;
};

void PrintTo(BadTime const& c, std::ostream* out) { *out << c.name; }

// Each row breaks one bound and keeps the other field in range, so one refusal cannot hide behind
// another.
BadTime const bad_times[] = {
    { "24_00", { 24, 0 } },
    { "12_60", { 12, 60 } },
    { "minus_1_00", { -1, 0 } },
    { "00_minus_1", { 0, -1 } },
};

using FalseInvariant = ClockTestWithParam<std::tuple<ClockType, BadTime>>;

// Reported in the name of the routine that asked for the check, not of the clock.
TEST_P(FalseInvariant, IsReportedInTheNameOfTheRoutineThatAsked)
{
    auto const& [type, bad] = GetParam();
    // The constructor writes the time straight into the block, so set's precondition cannot stand
    // in the way of an invalid one.
    ClockBlock clock(type.type_word, bad.time);
    Recorder recorder;

    ExceptionTrace const trace = unwound_by([&] { from_caller(clock.reference(), [](Reference target) { check_invariants(target, 1); }); });

    EXPECT_EQ(recorder.of(probe::Event::invariant_run).size(), 1u);
    auto const violations = recorder.of(probe::Event::violation);
    ASSERT_EQ(violations.size(), 1u);
    // By the time the violation is recorded, the flag that the clause ran under is clear again.
    EXPECT_EQ(violations[0].flag, contract_clear);
    ASSERT_GE(trace.count, 1u);
    TraceEntry const& clause = trace.entries[0];
    EXPECT_EQ(clause.code, ExceptionCode::class_invariant);
    EXPECT_STREQ(exception_text(clause.code), "Class invariant violated.");
    EXPECT_STREQ(clause.tag, "state_valid");
    EXPECT_STREQ(clause.routine, "caller");
    EXPECT_EQ(clause.step, caller_step);
    EXPECT_EQ(clause.object, root());
    EXPECT_EQ(clause.object_type, 6);
    EXPECT_EQ(clause.origin, 6);
    EXPECT_EQ(clause.effect, Effect::fail);
    expect_caller_entries(trace, 1);
    // The failed check repairs nothing: the bad time stays in the block.
    EXPECT_EQ(clock.time(), std::pair(bad.time.hour, bad.time.minute));
}

// Six types by four times give 24 tests, with names such as type_22_24_00.
INSTANTIATE_TEST_SUITE_P(Clock, FalseInvariant, ::testing::Combine(::testing::ValuesIn(clock_types), ::testing::ValuesIn(bad_times)),
    [](auto const& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

} // namespace
} // namespace meridor::testing
