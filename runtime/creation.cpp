#include "runtime/creation.h"

#include <cstring>

#include "runtime/class_table.h"
#include "runtime/exceptions.h"
#include "runtime/heap.h"

namespace meridor {

// No type of this system has a per-type action, so the dynamic type selects nothing here.
Reference allocate_object(std::uint32_t type_word, DynamicType, std::uint32_t body_size)
{
    Reference object = nullptr;
    if (body_size <= UINT32_MAX - 7) // A larger body cannot be recorded in the size word.
        object = heap_allocate(type_word, (body_size + 7) & ~std::uint32_t(7));
    if (!object) [[unlikely]]
        raise_runtime_exception(ExceptionCode::no_more_memory, "object allocation");
    return object;
}

Reference create_object(DynamicType type_id)
{
    return allocate_object(std::uint32_t(type_id), type_id, body_size_of(type_id));
}

void fill_memory(void* address, int byte, std::size_t count)
{
    std::memset(address, byte, count);
}

} // namespace meridor
