#pragma once

#include <cstddef>
#include <cstdint>

namespace meridor {

// A dynamic type names a class together with its form, held by reference or held as a value.
using DynamicType = std::int32_t;

// A reference is the address of an object's body; the object's header lies immediately before it.
// Void is nullptr.
using Reference = void*;

// Two 32-bit words before every body. Bits 0 to 15 of the type word hold the dynamic type; the
// upper bits hold marks. For a heap object the size word is the heap's record of the block (the
// body size, a multiple of 8); for an object held as a value it is 0.
struct Header {
    std::uint32_t type_word;
    std::uint32_t size_word;
};
static_assert(sizeof(Header) == 8);

inline constexpr std::uint32_t dynamic_type_bits = 0xFFFF;
inline constexpr std::uint32_t value_mark = 0x20000; // Held as a value, inline in its holder.

inline Header* header_of(Reference object) { return static_cast<Header*>(object) - 1; }
inline DynamicType dynamic_type_of(Reference object) { return DynamicType(header_of(object)->type_word & dynamic_type_bits); }
inline bool is_held_as_value(Reference object) { return (header_of(object)->type_word & value_mark) != 0; }

// Room for one object held as a value in its holder's frame: header word, size word, body.
// The holder fills it with zeros and writes the header word before its first use.
template <std::size_t BodySize>
struct alignas(8) ValueBlock {
    Header header;
    std::byte body[BodySize];

    Reference reference() { return body; }
};

} // namespace meridor
