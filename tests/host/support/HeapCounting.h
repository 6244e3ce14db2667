#pragma once

// Counting the heap calls the process makes, the plug-in's included, through the sanitizer's own allocator hooks.
// The hooks are installed once for the whole test program, which may run every test in one process.

#if defined(__SANITIZE_ADDRESS__)
#include <atomic>
#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, size_t),
                                                          void (*onRelease) (const volatile void*));

namespace HeapCounting
{
// Heap calls made on the thread that counts, while it counts.
inline std::atomic<int> calls { 0 };
inline thread_local bool counting = false;

inline void onAllocation (const volatile void*, size_t)
{
    if (counting)
        calls.fetch_add (1, std::memory_order_relaxed);
}
inline void onRelease (const volatile void*)
{
    if (counting)
        calls.fetch_add (1, std::memory_order_relaxed);
}

// True once the hooks are in place: installed by the first test that asks, kept for the rest.
inline bool installed()
{
    static const bool inPlace = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease) > 0;
    return inPlace;
}
} // namespace HeapCounting
#endif
