#pragma once

#include <cstdint>

#include "runtime/class_table.h"
#include "runtime/heap.h"
#include "runtime/object.h"
#include "tests/support/runtime_fixture.h"

namespace meridor::testing {

// The tests' own dynamic types. A LINK refers to the next one through its first attribute, a
// PAIR through both; VALUE_LINK is the value form of LINK.
enum TestType : DynamicType {
    any_type = 0,
    leaf_type = 1,     // hour, minute: 8 bytes, no reference
    link_type = 2,     // next (reference) at 0, value at 8: 16 bytes
    pair_type = 3,     // left, right (references) at 0 and 8: 16 bytes
    value_link_type = 4,
};

extern ClassTable const test_classes;

inline std::int32_t* fields_of(Reference object) { return static_cast<std::int32_t*>(object); }
inline Reference& next_of(Reference link) { return *static_cast<Reference*>(link); }
inline std::int64_t& value_of(Reference link) { return *reinterpret_cast<std::int64_t*>(static_cast<std::byte*>(link) + 8); }
inline Reference& left_of(Reference pair) { return static_cast<Reference*>(pair)[0]; }
inline Reference& right_of(Reference pair) { return static_cast<Reference*>(pair)[1]; }

// Each test gets an empty heap with no limit, the test class table and a void root_object;
// all are put back afterwards.
class HeapTest : public RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A variable registered on local_stack, as a routine registers its reference locals.
    Reference& local(Reference value = nullptr);

    Reference new_leaf(std::int32_t hour, std::int32_t minute);
    // A new LINK in front of `head`, which is read only after the allocation.
    void push_link(Reference& head, std::int64_t value, std::uint32_t body_size = 16);
    static std::int64_t length_of(Reference head);

private:
    Reference m_locals[32] {};
    std::size_t m_local_count = 0;
    ClassTable const* m_saved_table = nullptr;
    Reference m_saved_root = nullptr;
};

} // namespace meridor::testing
