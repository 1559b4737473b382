#pragma once

#include "runtime/class_table.h"
#include "runtime/object.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/test_classes.h"

namespace meridor::testing {

// Installs the tests' class table for each test, with its hooks reset, and lays out the root
// object and a clock in value blocks of the test; the table, the allocation gate and the root
// object are put back afterwards.
class ProtocolTest : public RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Reference root() { return m_root.reference(); }
    Reference clock() { return m_clock.reference(); }

    ValueBlock<8> m_root {};
    ValueBlock<8> m_clock {};

private:
    ClassTable const* m_saved_table = nullptr;
    Reference m_saved_root = nullptr;
};

} // namespace meridor::testing
