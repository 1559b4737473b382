#include "tests/heap/heap_fixture.h"

#include "runtime/creation.h"
#include "runtime/local_stack.h"
#include "runtime/probe.h"
#include "runtime/root_stack.h"
#include "tests/support/heap_queries.h"

namespace meridor::testing {

namespace {

char const* const clock_attributes[] = { "hour", "minute" };
char const* const link_attributes[] = { "next", "value" };
char const* const pair_attributes[] = { "left", "right" };
AttributeType const integers[] = { { "INTEGER", false }, { "INTEGER", false } };
AttributeType const link_types[] = { { "LINK", true }, { "INTEGER", false } };
AttributeType const pair_types[] = { { "ANY", true }, { "ANY", true } };
std::int32_t const offsets_0_4[] = { 0, 4 };
std::int32_t const offsets_0_8[] = { 0, 8 };
DynamicType const no_parents[] = { end_of_parents };
DynamicType const any_parent[] = { any_type, end_of_parents };

ClassEntry const entries[] = {
    { 0, "ANY", nullptr, no_parents, nullptr, 0, nullptr, nullptr },
    { 2, "LEAF", clock_attributes, any_parent, integers, 0, nullptr, offsets_0_4 },
    { 2, "LINK", link_attributes, any_parent, link_types, 0, nullptr, offsets_0_8 },
    { 2, "PAIR", pair_attributes, any_parent, pair_types, 0, nullptr, offsets_0_8 },
    { 2, "LINK", link_attributes, any_parent, link_types, value_form_flag, nullptr, offsets_0_8 },
};
std::uint32_t const body_sizes[] = { 0, 8, 16, 16, 16 };

} // namespace

ClassTable const test_classes { entries, body_sizes };

void HeapTest::SetUp()
{
    RuntimeTest::SetUp();
    m_saved_table = class_table;
    m_saved_root = root_object;
    class_table = &test_classes;
    root_object = nullptr;
    release_heap();
    configure_heap(UINT64_MAX, false);
}

void HeapTest::TearDown()
{
    probe::allocation_gate = nullptr;
    release_heap();
    configure_heap(UINT64_MAX, false);
    class_table = m_saved_table;
    root_object = m_saved_root;
    RuntimeTest::TearDown(); // Cuts local_stack back below this test's locals.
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
