// Bytes the heap holds now, from the sanitizer's allocator when it replaces malloc.
#pragma once

#include <cstddef>
#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVARNBOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KVARNBOL_ASAN 1
#endif
#ifdef KVARNBOL_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace testing_support {

inline std::size_t heapInUse()
{
#ifdef KVARNBOL_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace testing_support
