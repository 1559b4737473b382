// Counts every allocation of the binary it is linked into, so that a benchmark can show that a
// routine call takes no memory.
#include "bench/counting_allocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points. The replacements below must forward to these, since a malloc that
// called malloc would recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
// Constant-initialised, so allocations made before any constructor has run are counted too.
// Relaxed order is enough because the count guards no other data.
std::atomic<std::uint64_t> count { 0 };
}

std::uint64_t meridor::bench::allocations() { return count.load(std::memory_order_relaxed); }

extern "C" void* malloc(std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

// Counts each call, even one that resizes the block in place.
extern "C" void* realloc(void* block, std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}

extern "C" void free(void* block) { __libc_free(block); }

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which would pass for failure here, so size 0 asks for 1 byte. The
    // count is taken inside malloc, so one new adds one.
    if (void* block = malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return malloc(size ? size : 1); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return malloc(size ? size : 1); }
// Each new above ends in malloc, so free is the matching release for every form.
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, std::size_t) noexcept { free(block); }
void operator delete[](void* block, std::size_t) noexcept { free(block); }
