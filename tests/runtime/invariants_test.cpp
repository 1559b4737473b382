// The invariant walk on the tests' table: ancestors before the type's own, each type once per
// check (the diamond), nothing of type 0, and the object a root while its invariants run, found
// where a collection moved it; and the walk's depth against its fixed roots.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/creation.h"
#include "runtime/evaluating_contract.h"
#include "runtime/invariants.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "tests/support/protocol_fixture.h"
#include "tests/support/subprocess.h"

namespace meridor::testing {
namespace {

struct WalkCase {
    char const* name;
    std::uint32_t type_word;
    std::vector<std::string> runs; // class names, in the order their invariant routines run
};
void PrintTo(WalkCase const& c, std::ostream* out) { *out << c.name; }

class InvariantWalk : public ProtocolTest, public ::testing::WithParamInterface<WalkCase> { };

TEST_P(InvariantWalk, RunsAncestorsFirstEachTypeOnceAndNothingOfTypeZero)
{
    WalkCase const& c = GetParam();
    Reference object = lay_out(m_clock, c.type_word);
    std::size_t const roots = runtime_roots.count;
    Record* const record_top = record_stack.top;
    std::int32_t const where = 7; // Passed on unchanged, whatever it is.

    check_invariants(object, where);
    check_invariants(object, where); // The visited marks are cleared for each check.

    std::vector<std::string> expected = c.runs;
    expected.insert(expected.end(), c.runs.begin(), c.runs.end());
    std::vector<std::string> names;
    for (InvariantRun const& run : invariant_runs) {
        names.push_back(run.class_name);
        EXPECT_EQ(run.object, object) << run.class_name;
        EXPECT_EQ(run.where, where) << run.class_name;
        EXPECT_TRUE(run.object_is_a_root) << run.class_name << "'s invariant ran on an object that is not a root";
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(runtime_roots.count, roots);
    EXPECT_EQ(record_stack.top, record_top);
    EXPECT_EQ(evaluating_contract, contract_clear);
}

INSTANTIATE_TEST_SUITE_P(Invariants, InvariantWalk,
    ::testing::Values(WalkCase { "diamond", diamond_type, { "TOP", "LEFT", "RIGHT", "DIAMOND" } },
        WalkCase { "heir_with_no_invariant_of_its_own", heir_type, { "TOP", "LEFT", "RIGHT", "DIAMOND" } },
        WalkCase { "one_parent", left_type, { "TOP", "LEFT" } },
        WalkCase { "only_type_zero_above", top_type, { "TOP" } },
        WalkCase { "no_invariant_anywhere", root_type, {} },
        WalkCase { "type_zero_itself", any_type, {} },
        WalkCase { "value_form_read_through_its_mark", value_mark | clock_value_type, { "CLOCK" } }),
    [](auto const& info) { return std::string(info.param.name); });

std::vector<std::string> names_of(std::vector<InvariantRun> const& runs)
{
    std::vector<std::string> names;
    for (InvariantRun const& run : runs)
        names.push_back(run.class_name);
    return names;
}

using InvariantWalkOnTheHeap = ProtocolTest;

// An ancestor's invariant collects, which moves the object: the type's own invariant must be
// given it where it now lies, read back from the walk's root, not where the walk found it.
TEST_F(InvariantWalkOnTheHeap, GivesTheTypesOwnInvariantTheObjectWhereTheCollectionMovedIt)
{
    Reference object = nullptr;
    ASSERT_NE(local_stack.top, local_stack.end);
    *local_stack.top++ = &object; // The test's own hold on it; the fixture cuts it back.
    object = allocate_object(moved_heir_type, moved_heir_type, 8);
    time_of(object) = { 12, 30 };
    Reference const found_at = object;

    check_invariants(object, 1);

    ASSERT_EQ(names_of(invariant_runs), (std::vector<std::string> { "COLLECTING", "MOVED_HEIR" }));
    ASSERT_NE(object, found_at) << "the collection did not move the object";
    EXPECT_EQ(invariant_runs[0].object, found_at);
    EXPECT_EQ(invariant_runs[1].object, object) << "MOVED_HEIR's invariant was given the object's old place";
    EXPECT_TRUE(invariant_runs[1].object_is_a_root);
    EXPECT_EQ(time_of(object).hour, 12);
    EXPECT_EQ(time_of(object).minute, 30);
    EXPECT_EQ(runtime_roots.count, 0u);
}

// A table of one chain: type k has the parent k - 1, type 1 the parent 0. Each invariant notes
// how many runtime roots were held while it ran, and whether the newest was the object.
struct RootsSeen {
    std::size_t count;
    bool newest_is_the_object;
};
std::vector<RootsSeen> roots_seen;

void note_roots(Reference current, std::int32_t)
{
    std::size_t const count = runtime_roots.count;
    roots_seen.push_back(RootsSeen { count, count > 0 && runtime_roots.entries[count - 1] == current });
}

struct ChainTable {
    explicit ChainTable(std::size_t deepest_type)
        : parents(deepest_type + 1), entries(deepest_type + 1), body_sizes(deepest_type + 1, 0)
    {
        for (std::size_t type = 0; type <= deepest_type; ++type) {
            parents[type] = { type == 0 ? end_of_parents : DynamicType(type - 1), end_of_parents };
            entries[type] = ClassEntry { 0, "LINK", nullptr, parents[type].data(), nullptr, 0, &note_roots, nullptr };
        }
        table = ClassTable { entries, body_sizes };
    }
    std::vector<std::array<DynamicType, 2>> parents;
    std::vector<ClassEntry> entries;
    std::vector<std::uint32_t> body_sizes;
    ClassTable table;
};

// The bound that the program's table is checked against, on tables around it.
TEST(InvariantWalkDepth, IsTheLongestChainOfParents)
{
    EXPECT_EQ(invariant_walk_depth(test_class_table), 4u); // heir, diamond, left or right, top
    EXPECT_EQ(invariant_walk_depth(ChainTable(1).table), 1u);
    EXPECT_EQ(invariant_walk_depth(ChainTable(runtime_root_capacity).table), runtime_root_capacity);
    EXPECT_EQ(invariant_walk_depth(ChainTable(runtime_root_capacity + 1).table), runtime_root_capacity + 1);

    ChainTable cycle(3);
    cycle.parents[1] = { 3, end_of_parents }; // 3 -> 2 -> 1 -> 3
    EXPECT_EQ(invariant_walk_depth(cycle.table), 4u) << "a cycle bounds the walk by the number of types";
}

class InvariantWalkAtItsDepth : public ProtocolTest {
protected:
    void SetUp() override
    {
        ProtocolTest::SetUp();
        roots_seen.clear();
        ASSERT_EQ(runtime_roots.count, 0u);
    }
};

// The deepest walk that the roots allow takes every one of them, with nothing from memory.
TEST_F(InvariantWalkAtItsDepth, TakesEveryRootAndGivesThemBack)
{
    ChainTable chain(runtime_root_capacity);
    class_table = &chain.table;
    probe::allocation_gate = [](char const* what) { return std::strcmp(what, "visited table") != 0; };
    Reference object = lay_out(m_clock, std::uint32_t(runtime_root_capacity));

    check_invariants(object, 1);

    ASSERT_EQ(roots_seen.size(), runtime_root_capacity);
    for (std::size_t i = 0; i < roots_seen.size(); ++i) {
        SCOPED_TRACE("invariant of type " + std::to_string(i + 1));
        EXPECT_EQ(roots_seen[i].count, runtime_root_capacity - i) << "ancestors first, one root a level";
        EXPECT_TRUE(roots_seen[i].newest_is_the_object);
    }
    EXPECT_EQ(runtime_roots.count, 0u);
}

// One level more is a table that the run-time does not allow: a panic, not a write past the roots.
TEST_F(InvariantWalkAtItsDepth, OneLevelMoreIsARunTimePanic)
{
    ChainTable chain(runtime_root_capacity + 1);
    class_table = &chain.table;
    Reference object = lay_out(m_clock, std::uint32_t(runtime_root_capacity + 1));
    RunDirectory directory; // The panic's log goes there.
    EXPECT_EXIT(
        {
            if (::chdir(directory.working().c_str()) == 0)
                check_invariants(object, 1);
        },
        ::testing::ExitedWithCode(3), "invariant walk too deep");
}

} // namespace
} // namespace meridor::testing
