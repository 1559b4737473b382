/*
 * Runs one tick from each start time on every clock kind and compares the end time, the steps and
 * the clauses. The table includes times that set would refuse: the block's constructor stores any
 * pair, and tick evaluates no precondition.
 */
#include <tuple>

#include "tests/clock/clock_fixture.h"

namespace meridor::testing {
namespace {

struct TickCase {
    char const* name;
    TimeOfDay start;
    // Follows from (minute + 1) % 60 and, when that gives 0, (hour + 1) % 24. For minute_max the
    // sum wraps to -2147483648, whose remainder by 60 is -8, so the hour stays. For
    // minute_minus_61 the sum is -60, the remainder 0, and hour 12 becomes 13.
    TimeOfDay end;
};

void PrintTo(TickCase const& c, std::ostream* out) { *out << c.name; }

// Out-of-range times advance by the same signed arithmetic: increments wrap at 2^31 - 1, and
// remainders keep the sign of the dividend.
TickCase const tick_cases[] = {
    { "12_30", { 12, 30 }, { 12, 31 } },
    { "12_59", { 12, 59 }, { 13, 0 } },
    { "00_59", { 0, 59 }, { 1, 0 } },
    { "23_58", { 23, 58 }, { 23, 59 } },
    { "23_59", { 23, 59 }, { 0, 0 } },
    { "00_00", { 0, 0 }, { 0, 1 } },
    { "minute_60", { 12, 60 }, { 12, 1 } },
    { "minute_120", { 12, 120 }, { 12, 1 } },
    { "minute_119", { 12, 119 }, { 13, 0 } },
    { "minute_minus_1", { 12, -1 }, { 13, 0 } },
    { "minute_minus_61", { 12, -61 }, { 13, 0 } },
    { "minute_minus_2", { 12, -2 }, { 12, -1 } },
    { "minute_max", { 12, max32 }, { 12, -8 } },
    { "minute_min", { 12, min32 }, { 12, -7 } },
    { "hour_24", { 24, 59 }, { 1, 0 } },
    { "hour_minus_1", { -1, 59 }, { 0, 0 } },
    { "hour_minus_2", { -2, 59 }, { -1, 0 } },
    { "hour_max", { max32, 59 }, { -8, 0 } },
};

using Tick = ClockTestWithParam<std::tuple<ClockKind, TickCase>>;

TEST_P(Tick, AdvancesOneMinuteWithBothPostconditionsHolding)
{
    auto const& [kind, c] = GetParam();
    ClockBlock clock(kind.type_word, c.start);
    StackSnapshot const before = StackSnapshot::now();
    Recorder recorder;

    expect_returns([&] { kind.tick(clock.reference()); });

    EXPECT_EQ(clock.time(), std::pair(c.end.hour, c.end.minute));
    // Step 3 runs exactly when the minute wraps to 0.
    std::vector<int> const steps = c.end.minute == 0 ? std::vector<int> { 1, 2, 3, 4, 5, 6 } : std::vector<int> { 1, 2, 4, 5, 6 };
    EXPECT_EQ(recorder.steps_of("tick"), steps);
    std::vector<std::string> tags;
    for (Seen const& seen : recorder.of(probe::Event::clause_pushed))
        tags.push_back(seen.name);
    // Both clauses run on every tick, also when the hour did not change.
    EXPECT_EQ(tags, (std::vector<std::string> { "next_minute_set", "next_hour_set" }));
    // No row may make a postcondition false, not even one whose sum wraps.
    EXPECT_TRUE(recorder.of(probe::Event::violation).empty());
    EXPECT_EQ(StackSnapshot::now(), before);
}

INSTANTIATE_TEST_SUITE_P(Clock, Tick, ::testing::Combine(::testing::ValuesIn(clock_kinds), ::testing::ValuesIn(tick_cases)),
    [](auto const& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

} // namespace
} // namespace meridor::testing
