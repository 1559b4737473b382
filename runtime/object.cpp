// Placeholder until this part of the run-time lands; it keeps the build linking.
#include "runtime/object.h"
#include <cstring>
namespace meridor {
Reference root_object = nullptr;
Reference allocate_object(std::uint32_t, DynamicType, std::uint32_t) { return nullptr; }
Reference create_object(DynamicType) { return nullptr; }
void fill_memory(void* address, int byte, std::size_t count) { std::memset(address, byte, count); }
}
