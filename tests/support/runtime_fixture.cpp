#include "tests/support/runtime_fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/evaluating_contract.h"
#include "runtime/exceptions.h"
#include "runtime/failure_output.h"
#include "runtime/heap.h"
#include "runtime/root_stack.h"
#include "runtime/signal_hold.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {

namespace {

// The target of the jump while a body runs, else nullptr; what the handler saw, for after it.
sigjmp_buf* armed_target = nullptr;
ExceptionTrace const* unwound_trace = nullptr;
StacksAtUnwinding unwound_stacks {};

[[noreturn]] void jump_back(ExceptionTrace const& trace)
{
    if (!armed_target) {
        // Nowhere to go on from: the test ran code that raises outside unwound_by and
        // expect_returns.
        std::fprintf(stderr, "an exception reached the test's root outside unwound_by and expect_returns:\n%s",
            report_text(trace).c_str());
        std::abort();
    }
    unwound_stacks = { StackSnapshot::now(), *top_record(), evaluating_contract };
    unwound_trace = &trace;
    siglongjmp(*armed_target, 1);
}

} // namespace

void RuntimeTest::arm(sigjmp_buf& target)
{
    if (armed_target)
        ADD_FAILURE() << "unwound_by or expect_returns inside another";
    armed_target = &target;
}

void RuntimeTest::disarm() { armed_target = nullptr; }

void RuntimeTest::after_jump()
{
    disarm();
    after_unwinding();
    stacks_at_unwinding = unwound_stacks;
    m_unwound_trace = unwound_trace;
}

void RuntimeTest::SetUp()
{
    if (!local_stack.first) {
        ASSERT_TRUE(initialize_local_stack(default_first_local_chunk));
    }
    // The whole suite can run with the stress collector on, as the program can.
    char const* stress = std::getenv("MERIDOR_GC_STRESS");
    configure_heap(UINT64_MAX, stress && std::string_view(stress) == "1");
    m_record_top = record_stack.top;
    m_local_top = local_stack.top;
    m_runtime_roots = runtime_roots.count;
    outermost = push_call_frame("test's root", 0, nullptr, 0, 0, 0);
    outermost->resume_point = &jump_back;
}

void RuntimeTest::after_unwinding()
{
    // A raise inside a stack change jumped past the end of its hold, with any signal held in it;
    // both go before this handler changes the stacks. The unwinding entered the failure path,
    // and this handler goes on with the run.
    signal_hold_depth.store(0);
    held_signal.store(0);
    leave_failure_path();
    // The unwinding leaves every record and slot in place; this handler removes those above its
    // own. The slots go first: they name variables of routines that are gone.
    cut_local_stack_back(m_local_top);
    while (top_record() && &top_record()->frame != outermost)
        pop_record(record_stack);
    runtime_roots.count = m_runtime_roots;
    evaluating_contract = contract_clear;
    out_of_memory_occurred = false;
}

void RuntimeTest::TearDown()
{
    after_unwinding();
    EXPECT_EQ(&top_record()->frame, outermost) << "a record was left above the test's frame";
    pop_record(record_stack);
    EXPECT_EQ(record_stack.top, m_record_top);
    EXPECT_EQ(local_stack.top, m_local_top);
}

} // namespace meridor::testing
