#pragma once

// Object creation, above the collected heap and the class table that it draws on.

#include <cstddef>
#include <cstdint>

#include "runtime/object.h"

namespace meridor {

// Creates an object held by reference on the collected heap: the body, brought up to a multiple
// of 8 bytes, is zero-filled and the header word is the type word. With no memory to be had it
// raises "No more memory." with the tag "object allocation" and does not return.
Reference allocate_object(std::uint32_t type_word, DynamicType type, std::uint32_t body_size);

// Creates an object of a type from its type id alone, with the body size of the body-size table.
Reference create_object(DynamicType type_id);

// A plain block fill, with which a holder zero-fills a value block before its first use.
void fill_memory(void* address, int byte, std::size_t count);

} // namespace meridor
