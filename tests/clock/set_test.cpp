/*
 * Gives set times on and beyond the bounds, for every clock kind, and checks both outcomes. An
 * accepted time must be stored with all six steps run and the stacks level again. A refused one
 * must stop at step 1 with the start time kept, and its trace must hold the failed clause first
 * and the caller's entries directly after it.
 */
#include <tuple>

#include "tests/clock/clock_fixture.h"

namespace meridor::testing {
namespace {

struct SetCase {
    char const* name;
    TimeOfDay start;
    std::int32_t h;
    std::int32_t m;
    // Chooses the branch of the test: true for a call that returns, false for one that ends in a
    // precondition failure.
    bool accepted;
};

void PrintTo(SetCase const& c, std::ostream* out) { *out << c.name; }

// The refused rows start from 7:45, and none of them passes hour 7 or minute 45, so even half a
// store would show: minute_60 would leave hour 12.
SetCase const set_cases[] = {
    { "lower_bounds", { 7, 45 }, 0, 0, true },
    { "upper_bounds", { 7, 45 }, 23, 59, true },
    { "same_time_again", { 12, 30 }, 12, 30, true },
    { "hour_24", { 7, 45 }, 24, 0, false },
    { "minute_60", { 7, 45 }, 12, 60, false },
    { "hour_minus_1", { 7, 45 }, -1, 30, false },
    { "minute_minus_1", { 7, 45 }, 12, -1, false },
    { "hour_min", { 7, 45 }, min32, 0, false },
    { "hour_max", { 7, 45 }, max32, 0, false },
    { "minute_min", { 7, 45 }, 0, min32, false },
    { "minute_max", { 7, 45 }, 0, max32, false },
};

using Set = ClockTestWithParam<std::tuple<ClockKind, SetCase>>;

TEST_P(Set, StoresAValidTimeAndRefusesAnyOther)
{
    auto const& [kind, c] = GetParam();
    ClockBlock clock(kind.type_word, c.start);
    Recorder recorder;

    if (c.accepted) {
        StackSnapshot const before = StackSnapshot::now();
        expect_returns([&] { kind.set(clock.reference(), c.h, c.m); });
        EXPECT_EQ(clock.time(), std::pair(c.h, c.m));
        EXPECT_EQ(recorder.steps_of("set"), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
        EXPECT_EQ(StackSnapshot::now(), before);
        return;
    }

    ExceptionTrace const trace = unwound_by([&] { from_caller(clock.reference(), [&](Reference target) { kind.set(target, c.h, c.m); }); });

    EXPECT_EQ(clock.time(), std::pair(c.start.hour, c.start.minute));
    // Only the precondition's step ran, so neither of the two stores was reached.
    EXPECT_EQ(recorder.steps_of("set"), (std::vector<int> { 1 }));
    ASSERT_GE(trace.count, 1u);
    TraceEntry const& clause = trace.entries[0];
    EXPECT_EQ(clause.code, ExceptionCode::precondition);
    EXPECT_EQ(clause.effect, Effect::fail);
    EXPECT_STREQ(clause.routine, "set");
    EXPECT_EQ(clause.step, 1);
    EXPECT_STREQ(clause.tag, "arguments_valid");
    EXPECT_EQ(clause.object, clock.reference());
    EXPECT_EQ(clause.origin, kind.writer);
    // What the report prints: the class column, and "(From ...)" when the types differ.
    EXPECT_STREQ(class_name_of(clause.object_type), kind.class_column);
    // A clause inherited from another class has an origin unlike the object's type, and the report
    // names both; otherwise the two must be equal.
    if (kind.from) {
        EXPECT_NE(clause.object_type, clause.origin);
        EXPECT_STREQ(class_name_of(clause.origin), kind.from);
    } else {
        EXPECT_EQ(clause.object_type, clause.origin);
    }
    // set has no entry of its own after its failed precondition.
    expect_caller_entries(trace, 1);
}

INSTANTIATE_TEST_SUITE_P(Clock, Set, ::testing::Combine(::testing::ValuesIn(clock_kinds), ::testing::ValuesIn(set_cases)),
    [](auto const& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

} // namespace
} // namespace meridor::testing
