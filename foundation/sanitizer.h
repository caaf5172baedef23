// Whether this build runs under AddressSanitizer, and the manual poisoning
// the buffer pool uses so that the sanitizer sees faults inside its blocks.
// The helpers do nothing in other builds. Any thread may call them.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TELLMAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TELLMAR_ASAN 1
#endif
#endif
#ifndef TELLMAR_ASAN
#define TELLMAR_ASAN 0
#endif

#if TELLMAR_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Marks bytes as unusable (a read or write of them is reported) or usable.
inline void poison_bytes(const void* p, size_t n) {
#if TELLMAR_ASAN
  if (n) __asan_poison_memory_region(p, n);
#else
  (void)p;
  (void)n;
#endif
}

inline void unpoison_bytes(const void* p, size_t n) {
#if TELLMAR_ASAN
  if (n) __asan_unpoison_memory_region(p, n);
#else
  (void)p;
  (void)n;
#endif
}
