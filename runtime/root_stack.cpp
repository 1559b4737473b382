/*
 * Keeps the run-time's roots in a fixed array, where a push hands out the index of its entry.
 */
#include "runtime/root_stack.h"

#include "runtime/exceptions.h"

namespace meridor {

RootStack runtime_roots {};
Reference root_object = nullptr;

std::size_t push_runtime_root(Reference object)
{
    // Checked before the write, which would otherwise land past the array.
    if (runtime_roots.count == runtime_root_capacity) [[unlikely]]
        panic("invariant walk too deep");
    runtime_roots.entries[runtime_roots.count] = object;
    return runtime_roots.count++;
}

} // namespace meridor
