/*
 * Saves class_table and root_object after the base setup and puts them back before the base
 * teardown, so a test may change both.
 */
#include "tests/support/protocol_fixture.h"

#include "runtime/root_stack.h"
#include "tests/support/allocation_refusal.h"

namespace meridor::testing {

void ProtocolTest::SetUp()
{
    RuntimeTest::SetUp();
    m_saved_table = class_table;
    m_saved_root = root_object;
    class_table = &test_class_table;
    reset_test_classes();
    lay_out(m_root, root_type);
    lay_out(m_clock, clock_type);
}

void ProtocolTest::TearDown()
{
    class_table = m_saved_table;
    root_object = m_saved_root;
    stop_refusing();
    RuntimeTest::TearDown();
}

} // namespace meridor::testing
