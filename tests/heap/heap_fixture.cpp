/*
 * Brings the heap back to empty and unlimited before and after each test, and builds the leaves
 * and linked lists that tests work on. Variables given out by local() live in the fixture's own
 * array, while local_stack holds their addresses. Those entries must therefore be cut back before
 * the fixture is destroyed.
 */
#include "tests/heap/heap_fixture.h"

#include "runtime/creation.h"
#include "runtime/local_stack.h"
#include "runtime/root_stack.h"
#include "tests/support/heap_queries.h"

namespace meridor::testing {

void HeapTest::SetUp()
{
    ProtocolTest::SetUp();
    root_object = nullptr;
    release_heap();
    configure_heap(UINT64_MAX, false);
}

void HeapTest::TearDown()
{
    release_heap();
    configure_heap(UINT64_MAX, false);
    ProtocolTest::TearDown(); // Cuts local_stack back below this test's locals.
}

Reference& HeapTest::local(Reference value)
{
    EXPECT_LT(m_local_count, std::size(m_locals));
    EXPECT_NE(local_stack.top, local_stack.end);
    Reference& variable = m_locals[m_local_count++];
    variable = value;
    *local_stack.top++ = &variable;
    return variable;
}

Reference HeapTest::new_leaf(std::int32_t hour, std::int32_t minute)
{
    Reference leaf = allocate_object(leaf_type, leaf_type, 8);
    fields_of(leaf)[0] = hour;
    fields_of(leaf)[1] = minute;
    return leaf;
}

void HeapTest::push_link(Reference& head, std::int64_t value, std::uint32_t body_size)
{
    // If this allocation moves the list, a registered head has its new address by the time it is
    // linked.
    Reference link = allocate_object(link_type, link_type, body_size);
    next_of(link) = head;
    value_of(link) = value;
    head = link;
}

std::int64_t HeapTest::length_of(Reference head)
{
    std::int64_t length = 0;
    for (; head; head = next_of(head))
        ++length;
    return length;
}

} // namespace meridor::testing
