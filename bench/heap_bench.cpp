#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/class_table.h"
#include "runtime/creation.h"
#include "runtime/heap.h"
#include "runtime/local_stack.h"
#include "runtime/object.h"
#include "tests/support/heap_queries.h"

namespace meridor {
namespace {

// Two types of the benchmark's own: a clock-sized object with no reference, and a link that
// refers to the next one, so that a list keeps any number of objects live from one root.
constexpr DynamicType clock_sized = 1;
constexpr DynamicType link = 2;

char const* const link_attributes[] = { "next", "value" };
AttributeType const link_types[] = { { "LINK", true }, { "INTEGER", false } };
std::int32_t const link_offsets[] = { 0, 8 };
DynamicType const no_parents[] = { end_of_parents };
ClassEntry const entries[] = {
    { 0, "ANY", nullptr, no_parents, nullptr, 0, nullptr, nullptr },
    { 0, "CLOCK_SIZED", nullptr, no_parents, nullptr, 0, nullptr, nullptr },
    { 2, "LINK", link_attributes, no_parents, link_types, 0, nullptr, link_offsets },
};
std::uint32_t const body_sizes[] = { 0, 8, 16 };
ClassTable const classes { entries, body_sizes };

void set_up()
{
    class_table = &classes;
    if (!local_stack.first && !initialize_local_stack(default_first_local_chunk))
        std::abort();
    release_heap();
    configure_heap(UINT64_MAX, false);
}

void allocate_clock_sized_object(benchmark::State& state)
{
    set_up();
    for (auto _ : state)
        benchmark::DoNotOptimize(allocate_object(clock_sized, clock_sized, 8));
    state.counters["collections"] = double(heap_statistics().collections);
    release_heap();
}
BENCHMARK(allocate_clock_sized_object);

void malloc_and_free_of_the_same_size(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(sizeof(Header) + 8);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(malloc_and_free_of_the_same_size);

// A collection with `range(0)` objects live, all reached through one registered local.
void collect_live_objects(benchmark::State& state)
{
    set_up();
    auto const live = std::int64_t(state.range(0));
    Reference head = nullptr;
    *local_stack.top++ = &head;
    for (std::int64_t i = 0; i < live; ++i) {
        Reference next = allocate_object(link, link, 16);
        *static_cast<Reference*>(next) = head;
        head = next;
    }
    collect(); // The first collection takes its spare space from the system; later ones reuse it.
    for (auto _ : state)
        collect();
    if (heap_statistics().objects != std::uint64_t(live))
        state.SkipWithError("the list did not survive");
    state.SetComplexityN(live);
    state.counters["per_live_object"] = benchmark::Counter(double(live),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    --local_stack.top;
    release_heap();
}
BENCHMARK(collect_live_objects)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

} // namespace
} // namespace meridor
