// The bytes a process has handed out, for the memory benchmarks: the
// buffers of our pool that are not on a free list (operator new is served
// from it too), plus what else was taken with malloc (a peer library's own
// allocations), without the pool's own slabs.
#pragma once

#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include "foundation/mutex.h"
#include "foundation/str.h"

inline size_t heap_in_use() {
  size_t pool = 0;
  uint64_t slabs = 0;
  {
    mutex_guard g(str_pool_mutex, "heap_in_use");
    for (const size_class& c : pool_classes) {
      size_t free_buffers = 0;
      for (buffer_header* b = c.free_list; b; b = b->free_next) ++free_buffers;
      pool += (static_cast<size_t>(c.count) - free_buffers) * (static_cast<size_t>(c.size) + sizeof(buffer_header));
    }
    slabs = system_bytes_taken - system_bytes_returned;
  }
  return pool + (mallinfo2().uordblks - static_cast<size_t>(slabs));
}
