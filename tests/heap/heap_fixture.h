#pragma once

#include <cstdint>

#include "runtime/heap.h"
#include "runtime/object.h"
#include "tests/support/protocol_fixture.h"

namespace meridor::testing {

inline std::int32_t* fields_of(Reference object) { return static_cast<std::int32_t*>(object); }

// Each test gets an empty heap with no limit, the tests' class table and a void root_object;
// all are put back afterwards.
class HeapTest : public ProtocolTest {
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
};

} // namespace meridor::testing
