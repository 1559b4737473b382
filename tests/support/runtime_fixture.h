#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "runtime/exception_trace.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"

namespace meridor::testing {

// Thrown by the test's outermost frame when an exception reaches it.
struct Unwound {
    ExceptionTrace trace;
};

// Gives each test the run-time's stacks and an outermost frame ("test's root") whose resume
// point throws Unwound, so that a test can watch an exception and go on. Each test ends with
// the stacks, the flag and the failure path put back as they were.
class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs `body`, which must raise; returns the trace that reached the outermost frame.
    template <typename Body>
    ExceptionTrace unwound_by(Body&& body)
    {
        try {
            body();
        } catch (Unwound const& unwound) {
            after_unwinding();
            return unwound.trace;
        }
        ADD_FAILURE() << "no exception reached the outermost frame";
        return ExceptionTrace {};
    }

    CallFrame* outermost = nullptr;

private:
    void after_unwinding();
    Record* m_record_top = nullptr;
    Reference** m_local_top = nullptr;
    std::size_t m_runtime_roots = 0;
};

// The report of a trace as text, with the program name "meridor".
std::string report_text(ExceptionTrace const& trace);

} // namespace meridor::testing
