#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/failure_report.h"
#include "runtime/local_stack.h"
#include "runtime/record_stack.h"

namespace meridor::testing {

// The stacks as the unwinding left them, seen by the outermost frame's handler before anything
// is removed.
struct StacksAtUnwinding {
    Record top;                 // the top record, copied
    std::size_t record_depth;
    Record* record_top;
    RecordChunk* record_chunk;
    std::size_t record_chunks;
    Reference** local_top;
    LocalChunk* local_chunk;
    std::size_t local_chunks;
    std::uint32_t evaluating_contract;
};

// Thrown by the test's outermost frame when an exception reaches it.
struct Unwound {
    ExceptionTrace trace;
    StacksAtUnwinding stacks;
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
            stacks_at_unwinding = unwound.stacks;
            return unwound.trace;
        }
        ADD_FAILURE() << "no exception reached the outermost frame";
        return ExceptionTrace {};
    }

    CallFrame* outermost = nullptr;
    StacksAtUnwinding stacks_at_unwinding {}; // Of the last unwound_by.

private:
    void after_unwinding();
    Record* m_record_top = nullptr;
    Reference** m_local_top = nullptr;
    std::size_t m_runtime_roots = 0;
};

// The report of a trace as text, with the program name "meridor".
std::string report_text(ExceptionTrace const& trace);

} // namespace meridor::testing
