// Bytes the process has allocated and not freed, from the allocator in use (the sanitizers'
// own, or the C library's), for tests that a repeated step does not leak.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_TEST_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KV_TEST_SANITIZER_HEAP 1
#endif
#endif

#ifdef KV_TEST_SANITIZER_HEAP
// The sanitizer run-time's own count (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kvtest {

inline size_t heapInUse()
{
#ifdef KV_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // small blocks and blocks of their own mapping
#endif
}

} // namespace kvtest
