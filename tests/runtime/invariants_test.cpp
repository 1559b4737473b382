// The invariant walk on the tests' table: ancestors before the type's own, each type once per
// check (the diamond), nothing of type 0, and the object a root while its invariants run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/evaluating_contract.h"
#include "runtime/invariants.h"
#include "runtime/record_stack.h"
#include "runtime/root_stack.h"
#include "tests/runtime/test_classes.h"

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

} // namespace
} // namespace meridor::testing
