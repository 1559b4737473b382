// One routine call with the protocol (slots, frame, steps, clauses, entry values), CLOCK's set and
// tick, beside the same work done without it, with the heap allocations counted per call: the
// protocol must take none.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/counting_allocator.h"
#include "bench/runtime_start.h"
#include "clock/clock.h"
#include "clock/clock_types.h"
#include "runtime/evaluating_contract.h"

namespace meridor::bench {
namespace {

// The run-time as start-up leaves it, and a check that the allocation count is in effect, so
// that a 0 below means something.
struct Start {
    bool counting = false;
    Start()
    {
        start_runtime();
        std::uint64_t const before = allocations();
        int* volatile object = new int(0); // volatile: the pairs must not be optimised away
        delete object;
        void* volatile block = std::malloc(16);
        std::free(block);
        counting = allocations() - before == 2;
    }
} const start;

// The same work with plain checks in place of the protocol.
[[gnu::noinline]] bool plain_is_valid_time(std::int32_t hour, std::int32_t minute)
{
    return 0 <= hour && hour <= 23 && 0 <= minute && minute <= 59;
}

[[gnu::noinline]] void plain_set(Reference current, std::int32_t hour, std::int32_t minute)
{
    if (!plain_is_valid_time(hour, minute))
        std::abort();
    time_of(current).hour = hour;
    time_of(current).minute = minute;
    if (time_of(current).hour != hour || time_of(current).minute != minute)
        std::abort();
}

[[gnu::noinline]] void plain_tick(Reference current)
{
    std::int32_t const old_minute = time_of(current).minute;
    std::int32_t const old_hour = time_of(current).hour;
    time_of(current).minute = (time_of(current).minute + 1) % 60;
    if (time_of(current).minute == 0)
        time_of(current).hour = (time_of(current).hour + 1) % 24;
    if (time_of(current).minute != (old_minute + 1) % 60 || time_of(current).hour != (old_minute == 59 ? (old_hour + 1) % 24 : old_hour))
        std::abort();
}

// Runs `call` on a value clock once per iteration and reports the allocations per call.
template <typename Call>
void run(benchmark::State& state, Call call)
{
    if (!start.counting) {
        state.SkipWithError("the allocation count is not in effect");
        return;
    }
    ValueBlock<8> block {};
    block.header.type_word = value_mark | std::uint32_t(dynamic_type::clock_value);
    Reference clock = block.reference();
    Record* const record_top = record_stack.top;
    Reference** const local_top = local_stack.top;
    std::uint64_t const before = allocations();
    for (auto _ : state) {
        call(clock);
        benchmark::ClobberMemory();
    }
    std::uint64_t const taken = allocations() - before;
    if (record_stack.top != record_top || local_stack.top != local_top || evaluating_contract != contract_clear)
        state.SkipWithError("the stacks are not as they were");
    state.counters["allocations_per_call"] = benchmark::Counter(double(taken), benchmark::Counter::kAvgIterations);
}

void set_with_protocol(benchmark::State& state)
{
    run(state, [](Reference clock) { CLOCK::set(clock, 12, 30); });
}
void set_without_protocol(benchmark::State& state)
{
    run(state, [](Reference clock) { plain_set(clock, 12, 30); });
}
void tick_with_protocol(benchmark::State& state)
{
    run(state, [](Reference clock) { CLOCK::tick(clock); });
}
void tick_without_protocol(benchmark::State& state)
{
    run(state, [](Reference clock) { plain_tick(clock); });
}

BENCHMARK(set_with_protocol);
BENCHMARK(set_without_protocol);
BENCHMARK(tick_with_protocol);
BENCHMARK(tick_without_protocol);

} // namespace
} // namespace meridor::bench
