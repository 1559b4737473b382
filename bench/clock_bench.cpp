// set (12, 30) then tick in the loop a user writes (two volatile loads, set, tick, two volatile
// stores): the clock as plain C++, inlined into the loop; the checked MERIDOR clock on each kind
// of target; the same clock written with Boost.Contract. The sides take turns in every round, and
// each figure is the median over the rounds, so that every ratio compares one moment of the machine.
//
//     clock_bench [--stores FILE]   the table; FILE holds "side stores-per-pair" lines
//     clock_bench --count SIDE N    N pairs of one side and nothing else, for a store count
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/boost_clock.h"
#include "bench/counting_allocator.h"
#include "bench/runtime_start.h"
#include "clock/clock.h"
#include "clock/clock_exp.h"
#include "clock/clock_expanded.h"
#include "clock/clock_referenced.h"
#include "clock/clock_types.h"
#include "runtime/creation.h"
#include "runtime/heap.h"
#include "runtime/local_stack.h"
#include "tests/support/heap_queries.h"

namespace {

using namespace meridor;

// Volatile, so that the compiler must load and store them in every pair and can neither work out
// 12:31 in advance nor drop the loop.
volatile std::int32_t hour_in = 12;
volatile std::int32_t minute_in = 30;
volatile std::int32_t hour_out;
volatile std::int32_t minute_out;

// The clock as a user writes it in plain C++.
struct PlainClock {
    std::int32_t hour = 0;
    std::int32_t minute = 0;

    void set(std::int32_t h, std::int32_t m)
    {
        hour = h;
        minute = m;
    }

    // Both fields wrap: 12:59 becomes 13:00, and 23:59 gives minute 0 and hour (23 + 1) % 24 = 0.
    void tick()
    {
        minute = (minute + 1) % 60;
        if (minute == 0)
            hour = (hour + 1) % 24;
    }
};

// noinline keeps the loop a function of its own, while set and tick may still be inlined into its
// body.
[[gnu::noinline]] void plain_pairs(PlainClock& clock, long count)
{
    for (long i = 0; i < count; ++i) {
        std::int32_t const h = hour_in;
        std::int32_t const m = minute_in;
        clock.set(h, m);
        clock.tick();
        hour_out = clock.hour;
        minute_out = clock.minute;
    }
}

// Text chooses whose set and tick run. The parameter type is the same for every clock, so the
// caller has to pair Text with a fitting object, as Target::pairs does.
template <typename Text>
[[gnu::noinline]] void checked_pairs(Reference clock, long count)
{
    for (long i = 0; i < count; ++i) {
        std::int32_t const h = hour_in;
        std::int32_t const m = minute_in;
        Text::set(clock, h, m);
        Text::tick(clock);
        hour_out = time_of(clock).hour;
        minute_out = time_of(clock).minute;
    }
}

[[gnu::noinline]] void boost_pairs(bench::BoostClock* clock, long count)
{
    for (long i = 0; i < count; ++i) {
        std::int32_t const h = hour_in;
        std::int32_t const m = minute_in;
        bench::boost_pair(clock, h, m);
        hour_out = bench::boost_hour(clock);
        minute_out = bench::boost_minute(clock);
    }
}

enum class Kind { clock_by_reference, clock_as_value, clock_expanded, clock_exp, clock_referenced };

// One checked clock of a kind, registered on local_stack for as long as it lives, as make holds it.
struct Target {
    // The run-time must be started before anything is allocated or local_stack is used. The slot
    // is taken last, once clock has its value.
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
    // Gives back this slot and everything above it, so targets must end in the reverse order of
    // their creation, as the elements of an array do.
    ~Target() { local_stack.top = slot; }
    // A copy's slot would still lead to the original's clock, and a copied value clock would point
    // into the original's block.
    Target(Target const&) = delete;

    // Clearing comes first because it wipes the header as well. The result points into this Target
    // and lasts no longer than it does.
    Reference value_block(DynamicType type)
    {
        fill_memory(&block, 0, sizeof block);
        block.header.type_word = value_mark | std::uint32_t(type);
        return block.reference();
    }

    // Both CLOCK kinds share one instantiation, so their figures differ by the target and not by
    // the loop code.
    void pairs(long count)
    {
        switch (kind) {
        case Kind::clock_by_reference:
        case Kind::clock_as_value: checked_pairs<CLOCK>(clock, count); break;
        case Kind::clock_exp: checked_pairs<CLOCK_EXP>(clock, count); break;
        case Kind::clock_expanded: checked_pairs<CLOCK_EXPANDED>(clock, count); break;
        case Kind::clock_referenced: checked_pairs<CLOCK_REFERENCED>(clock, count); break;
        }
    }

    Kind kind;
    ValueBlock<8> block;
    Reference clock = nullptr;
    Reference** slot;
};

struct Side {
    char const* name;
    long batch; // pairs per round: some milliseconds of each side
    // Null for plain C++ and Boost.Contract, which Sides::run picks by position.
    Target* target = nullptr;
    std::vector<double> ns_per_pair {};
};

struct Sides {
    PlainClock plain {};
    bench::BoostClock* boost = bench::new_boost_clock();
    // Must keep the order of the names in the constructor and in count_names: side i, for 1 to 5,
    // runs targets[i - 1].
    Target targets[5] { Target(Kind::clock_by_reference), Target(Kind::clock_as_value), Target(Kind::clock_expanded),
        Target(Kind::clock_exp), Target(Kind::clock_referenced) };
    std::vector<Side> all {};

    Sides()
    {
        // Batches differ by up to 200 times, but each time is divided by its own batch, so the
        // figures still compare.
        all.push_back({ "plain C++, inlined", 1000000 });
        char const* names[] = { "clock_by_reference", "clock_as_value", "clock_expanded", "clock_exp", "clock_referenced" };
        for (int i = 0; i < 5; ++i)
            all.push_back({ names[i], 200000, &targets[i] });
        all.push_back({ "Boost.Contract", 5000 });
    }
    ~Sides() { bench::delete_boost_clock(boost); }

    // Position decides: 0 is plain C++, the last is Boost.Contract, and those between have a
    // target.
    void run(std::size_t side, long count)
    {
        if (side == 0)
            plain_pairs(plain, count);
        else if (side == all.size() - 1)
            boost_pairs(boost, count);
        else
            all[side].target->pairs(count);
    }
};

// The names that --count and the store file use.
char const* const count_names[] = { "plain", "clock_by_reference", "clock_as_value", "clock_expanded", "clock_exp", "clock_referenced", "boost" };

// Takes a copy because sorting reorders it. The list must not be empty; of 101 values the result
// is element 50, with 50 on each side.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A file that cannot be opened gives an empty map, and the table then shows a dash for each side.
// Reading stops at the first entry that is not a name and a number; a repeated name keeps its last
// value.
std::map<std::string, double> read_stores(char const* path)
{
    std::map<std::string, double> stores;
    if (FILE* file = std::fopen(path, "r")) {
        char name[64];
        double value;
        // 63 characters and the terminating zero fill name exactly.
        while (std::fscanf(file, "%63s %lf", name, &value) == 2)
            stores[name] = value;
        std::fclose(file);
    }
    return stores;
}

// Builds every side, as table does, but runs one. The index serves both all and count_names, so
// the two must agree in order.
int count_only(char const* name, long count)
{
    Sides sides;
    for (std::size_t i = 0; i < sides.all.size(); ++i)
        if (std::strcmp(count_names[i], name) == 0) {
            sides.run(i, count);
            return 0;
        }
    std::fprintf(stderr, "clock_bench: no side %s\n", name);
    return 2;
}

int table(char const* stores_path)
{
    using clock = std::chrono::steady_clock;
    constexpr int rounds = 101;
    Sides sides;
    std::map<std::string, double> const stores = stores_path ? read_stores(stores_path) : std::map<std::string, double> {};
    std::size_t const count = sides.all.size();
    std::vector<std::vector<double>> to_plain(count), to_boost(count);

    // A tenth of a batch, run before the counters are read, so that first-use costs stay out of
    // the figures.
    for (std::size_t i = 0; i < count; ++i) // warm every side once
        sides.run(i, sides.all[i].batch / 10);
    std::uint64_t taken = 0; // by the checked sides
    std::uint64_t const collections = heap_statistics().collections;
    long checked_pairs_run = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> ns(count);
        for (std::size_t k = 0; k < count; ++k) {
            // With 7 sides, round 0 runs 0 to 6, and round 1 runs 1 to 6 and then 0.
            std::size_t const i = (k + std::size_t(round)) % count; // each side goes first in turn
            Side& side = sides.all[i];
            std::uint64_t const before = bench::allocations();
            auto const start = clock::now();
            sides.run(i, side.batch);
            auto const stop = clock::now();
            if (i != 0 && i != count - 1) {
                checked_pairs_run += side.batch;
                taken += bench::allocations() - before;
            }
            ns[i] = std::chrono::duration<double, std::nano>(stop - start).count() / double(side.batch);
            side.ns_per_pair.push_back(ns[i]);
        }
        for (std::size_t i = 0; i < count; ++i) {
            // The ratio is taken within the round, before any median, so a spell that slows the
            // whole round largely cancels out.
            to_plain[i].push_back(ns[i] / ns[0]);
            to_boost[i].push_back(ns[i] / ns[count - 1]);
        }
    }
    std::uint64_t const collected = heap_statistics().collections - collections;
    // Each batch ends with a set to 12:30 and a tick, so any other reading means that the checked
    // calls did not do their work.
    for (Target& target : sides.targets)
        if (time_of(target.clock).hour != 12 || time_of(target.clock).minute != 31) {
            std::fprintf(stderr, "clock_bench: a clock does not read 12:31\n");
            return 1;
        }

    // Boost.Contract's allocations per pair, counted on their own.
    std::uint64_t const boost_before = bench::allocations();
    // Runs after the timed rounds and so adds nothing to their figures. A count of 2000 here would
    // print as 2 per pair.
    sides.run(count - 1, 1000);
    double const boost_allocations = double(bench::allocations() - boost_before) / 1000.0;

    std::printf("%d rounds, sides interleaved; medians over the rounds\n\n", rounds);
    std::printf("| side | ns per pair | to plain C++ | to Boost.Contract | stores per pair | allocations per pair |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (std::size_t i = 0; i < count; ++i) {
        Side const& side = sides.all[i];
        char stores_text[32] = "-";
        if (auto found = stores.find(count_names[i]); found != stores.end())
            std::snprintf(stores_text, sizeof stores_text, "%.1f", found->second);
        // This side's time over Boost.Contract's, so 0.02 prints as 1/50.0.
        double const to_boost_ratio = median(to_boost[i]);
        char boost_text[32];
        std::snprintf(boost_text, sizeof boost_text, "1/%.1f", 1.0 / to_boost_ratio);
        double const allocations_per_pair = i == count - 1 ? boost_allocations : 0.0;
        std::printf("| %s | %.2f | %.2f | %s | %s | %.0f |\n", side.name, median(side.ns_per_pair), median(to_plain[i]),
            i == count - 1 ? "1" : boost_text, stores_text, allocations_per_pair);
    }
    // The casts match %llu, since std::uint64_t may be unsigned long.
    std::printf("\nchecked pairs: %ld, heap allocations %llu, collections %llu\n", checked_pairs_run, (unsigned long long)taken,
        (unsigned long long)collected);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // atol gives 0 for text that is not a number, and then no pair runs.
    if (argc == 4 && std::strcmp(argv[1], "--count") == 0)
        return count_only(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--stores") == 0)
        return table(argv[2]);
    if (argc == 1)
        return table(nullptr);
    std::fprintf(stderr, "usage: clock_bench [--stores FILE] | --count SIDE N\n");
    return 2;
}
