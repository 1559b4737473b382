#pragma once

#include <gtest/gtest.h>
#include <setjmp.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/failure_report.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"
#include "tests/support/report_text.h"
#include "tests/support/stack_access.h"

namespace meridor::testing {

// The stacks as the unwinding left them, seen by the outermost frame's handler before anything
// is removed.
struct StacksAtUnwinding : StackSnapshot {
    Record top; // the top record, copied
    std::uint32_t evaluating_contract;
};

// Gives each test the run-time's stacks and an outermost frame ("test's root") whose resume
// point jumps back into the test, so that a test can watch an exception and go on. Each test ends
// with the stacks, the flag, the signal hold and the failure path put back as they were.
//
// The tests are built as the program is, without C++ exceptions: the resume point returns to the
// test with siglongjmp, which runs no destructor of what lies between. So the code that a body
// runs holds nothing with a destructor that must run while a raise can come: no string, vector
// or other owner alive across a call that may raise, in the body or beneath it. The run-time's
// own objects have none but SignalHold, whose one effect, the depth, the handler puts back.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `body`, which must raise; returns the trace that reached the outermost frame.
    template <typename Body>
    ExceptionTrace unwound_by(Body&& body)
    {
        if (raises(body))
            return *m_unwound_trace;
        ADD_FAILURE() << "no exception reached the outermost frame";
        return ExceptionTrace {};
    }

    // Runs `body`, which must return normally; an exception fails the test, which goes on.
    template <typename Body>
    void expect_returns(Body&& body)
    {
        if (raises(body))
            ADD_FAILURE() << "an exception reached the outermost frame:\n" << report_text(*m_unwound_trace);
    }

    CallFrame* outermost = nullptr;
    StacksAtUnwinding stacks_at_unwinding {}; // Of the last exception.

private:
    // The jump's target is set here, in the frame that calls the body, and nowhere deeper.
    template <typename Body>
    bool raises(Body& body)
    {
        sigjmp_buf target;
        if (sigsetjmp(target, 1) != 0) {
            after_jump();
            return true;
        }
        arm(target);
        body();
        disarm();
        return false;
    }

    void arm(sigjmp_buf& target);
    void disarm();
    void after_jump();
    void after_unwinding();
    Record* m_record_top = nullptr;
    Reference** m_local_top = nullptr;
    std::size_t m_runtime_roots = 0;
    ExceptionTrace const* m_unwound_trace = nullptr;
};

} // namespace meridor::testing
