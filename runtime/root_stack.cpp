#include "runtime/root_stack.h"

#include <cstdlib>

#include "runtime/exceptions.h"
#include "runtime/probe.h"

namespace meridor {

RootStack runtime_roots { nullptr, 0, 0 };

std::size_t push_runtime_root(Reference object)
{
    if (runtime_roots.count == runtime_roots.capacity) {
        std::size_t capacity = runtime_roots.capacity ? runtime_roots.capacity * 2 : 64;
        void* grown = probe::refuses("runtime roots") ? nullptr : std::realloc(runtime_roots.entries, capacity * sizeof(Reference));
        if (!grown) {
            out_of_memory_occurred = true;
            raise_runtime_exception(ExceptionCode::out_of_memory, "runtime roots");
        }
        runtime_roots.entries = static_cast<Reference*>(grown);
        runtime_roots.capacity = capacity;
    }
    runtime_roots.entries[runtime_roots.count] = object;
    return runtime_roots.count++;
}

} // namespace meridor
