// set (12, 30) then tick, fully checked, on each kind of target; beside the same stores and
// arithmetic without the protocol, and the same clock written with Boost.Contract.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "bench/boost_clock.h"
#include "bench/counting_allocator.h"
#include "bench/runtime_start.h"
#include "clock/clock.h"
#include "clock/clock_exp.h"
#include "clock/clock_expanded.h"
#include "clock/clock_referenced.h"
#include "clock/clock_types.h"
#include "runtime/heap.h"
#include "runtime/local_stack.h"
#include "tests/support/heap_queries.h"

namespace {

using namespace meridor;

template <typename Text>
__attribute__((noipa)) void checked_pair(Reference clock, std::int32_t h, std::int32_t m)
{
    Text::set(clock, h, m);
    Text::tick(clock);
}

__attribute__((noipa)) void plain_pair(TimeOfDay* clock, std::int32_t h, std::int32_t m)
{
    clock->hour = h;
    clock->minute = m;
    clock->minute = (clock->minute + 1) % 60;
    if (clock->minute == 0)
        clock->hour = (clock->hour + 1) % 24;
}

enum class Kind { clock_by_reference, clock_as_value, clock_expanded, clock_exp, clock_referenced };

// One clock of a kind, registered on local_stack for as long as it lives.
struct Target {
    explicit Target(Kind kind)
        : kind(kind)
    {
        bench::start_runtime();
        switch (kind) {
        case Kind::clock_by_reference: clock = allocate_object(dynamic_type::clock, dynamic_type::clock, 8); break;
        case Kind::clock_referenced: clock = allocate_object(dynamic_type::clock_referenced, dynamic_type::clock_referenced, 8); break;
        case Kind::clock_as_value: clock = value_block(dynamic_type::clock_value); break;
        case Kind::clock_expanded: clock = value_block(dynamic_type::clock_expanded_value); break;
        case Kind::clock_exp: clock = value_block(dynamic_type::clock_exp); break;
        }
        slot = local_stack.top++;
        *slot = &clock;
    }
    ~Target() { local_stack.top = slot; }

    Reference value_block(DynamicType type)
    {
        fill_memory(&block, 0, sizeof block);
        block.header.type_word = value_mark | std::uint32_t(type);
        return block.reference();
    }

    void pair(std::int32_t h, std::int32_t m)
    {
        switch (kind) {
        case Kind::clock_by_reference:
        case Kind::clock_as_value: checked_pair<CLOCK>(clock, h, m); break;
        case Kind::clock_exp: checked_pair<CLOCK_EXP>(clock, h, m); break;
        case Kind::clock_expanded: checked_pair<CLOCK_EXPANDED>(clock, h, m); break;
        case Kind::clock_referenced: checked_pair<CLOCK_REFERENCED>(clock, h, m); break;
        }
    }

    Kind kind;
    ValueBlock<8> block;
    Reference clock = nullptr;
    Reference** slot;
};

void report_costs(benchmark::State& state, std::uint64_t allocations_before, std::uint64_t collections_before)
{
    double iterations = double(state.iterations());
    state.counters["allocations_per_pair"] = double(bench::allocations() - allocations_before) / iterations;
    state.counters["collections"] = double(heap_statistics().collections - collections_before);
}

void Checked(benchmark::State& state, Kind kind)
{
    Target target(kind);
    std::uint64_t allocations = bench::allocations();
    std::uint64_t collections = heap_statistics().collections;
    for (auto _ : state) {
        target.pair(12, 30);
        benchmark::ClobberMemory();
    }
    report_costs(state, allocations, collections);
    if (time_of(target.clock).minute != 31)
        state.SkipWithError("the clock does not read 12:31");
}
BENCHMARK_CAPTURE(Checked, clock_by_reference, Kind::clock_by_reference);
BENCHMARK_CAPTURE(Checked, clock_as_value, Kind::clock_as_value);
BENCHMARK_CAPTURE(Checked, clock_expanded, Kind::clock_expanded);
BENCHMARK_CAPTURE(Checked, clock_exp, Kind::clock_exp);
BENCHMARK_CAPTURE(Checked, clock_referenced, Kind::clock_referenced);

void Plain(benchmark::State& state)
{
    TimeOfDay clock {};
    for (auto _ : state) {
        plain_pair(&clock, 12, 30);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Plain);

void BoostContract(benchmark::State& state)
{
    bench::BoostClock* clock = bench::new_boost_clock();
    std::uint64_t allocations = bench::allocations();
    for (auto _ : state) {
        bench::boost_pair(clock, 12, 30);
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_pair"] = double(bench::allocations() - allocations) / double(state.iterations());
    bench::delete_boost_clock(clock);
}
BENCHMARK(BoostContract);

// The goals as ratios, measured side by side in one loop so that both sides see the same machine:
// checked / plain (at most 4) and Boost.Contract / checked (at least 35), per kind of target.
void Ratios(benchmark::State& state, Kind kind)
{
    using clock = std::chrono::steady_clock;
    Target target(kind);
    TimeOfDay plain {};
    bench::BoostClock* boost_clock = bench::new_boost_clock();
    constexpr int batch = 20000;
    double checked_time = 0, plain_time = 0, boost_time = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (int i = 0; i < batch; ++i)
            target.pair(12, 30);
        auto t1 = clock::now();
        for (int i = 0; i < batch; ++i)
            plain_pair(&plain, 12, 30);
        auto t2 = clock::now();
        for (int i = 0; i < batch / 50; ++i)
            bench::boost_pair(boost_clock, 12, 30);
        auto t3 = clock::now();
        checked_time += std::chrono::duration<double>(t1 - t0).count();
        plain_time += std::chrono::duration<double>(t2 - t1).count();
        boost_time += std::chrono::duration<double>(t3 - t2).count() * 50;
    }
    state.counters["checked_over_plain"] = checked_time / plain_time;
    state.counters["boost_over_checked"] = boost_time / checked_time;
    state.counters["checked_ns_per_pair"] = checked_time * 1e9 / (double(state.iterations()) * batch);
    bench::delete_boost_clock(boost_clock);
}
BENCHMARK_CAPTURE(Ratios, clock_by_reference, Kind::clock_by_reference)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratios, clock_as_value, Kind::clock_as_value)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratios, clock_expanded, Kind::clock_expanded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratios, clock_exp, Kind::clock_exp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ratios, clock_referenced, Kind::clock_referenced)->Unit(benchmark::kMillisecond);

} // namespace
