// Sees every block the process frees, for the tests that hold that no secret
// is left in freed memory. Include it in one source of a test program and
// call watch_freed_blocks(seen): once it has answered true, seen is called
// with each block freed, from whichever thread frees it. Under the address
// sanitizer a hook of the sanitizer's sees the blocks; elsewhere this
// program's own free and realloc do.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZVTEST_FREED_BLOCKS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZVTEST_FREED_BLOCKS_ASAN 1
#endif

#ifdef ZVTEST_FREED_BLOCKS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace zvtest {

using FreedBlockSeen = void (*)(const void* block, std::size_t size);
inline std::atomic<FreedBlockSeen> g_freed_block_seen{nullptr};

inline void freed_block(const void* block, std::size_t size) {
  if (const FreedBlockSeen seen = g_freed_block_seen.load(std::memory_order_acquire)) seen(block, size);
}

#ifdef ZVTEST_FREED_BLOCKS_ASAN
inline void freed_blocks_on_malloc(const volatile void*, std::size_t) {}
inline void freed_blocks_on_free(const volatile void* block) {
  if (block != nullptr) freed_block(const_cast<const void*>(block), __sanitizer_get_allocated_size(block));
}
inline bool watch_freed_blocks(FreedBlockSeen seen) {
  g_freed_block_seen.store(seen, std::memory_order_release);
  return __sanitizer_install_malloc_and_free_hooks(freed_blocks_on_malloc, freed_blocks_on_free) != 0;
}
#else
inline bool watch_freed_blocks(FreedBlockSeen seen) {
  g_freed_block_seen.store(seen, std::memory_order_release);
  return true;
}
#endif

// Frees a heap copy of the bytes given, for a test to see that its search
// finds what this process frees; false when no copy could be made.
inline bool free_a_copy(const void* bytes, std::size_t size) {
  void* copy = std::malloc(size);
  if (copy == nullptr) return false;
  std::memcpy(copy, bytes, size);
  asm volatile("" : : "r"(copy) : "memory");
  std::free(copy);
  return true;
}

}  // namespace zvtest

#ifndef ZVTEST_FREED_BLOCKS_ASAN
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);

void free(void* block) {
  if (block != nullptr) zvtest::freed_block(block, malloc_usable_size(block));
  __libc_free(block);
}

// The C library's own realloc would give the old block back unseen.
void* realloc(void* block, std::size_t size) {
  if (block == nullptr) return __libc_malloc(size);
  if (size == 0) {
    free(block);
    return nullptr;
  }
  void* moved = __libc_malloc(size);
  if (moved == nullptr) return nullptr;
  const std::size_t old = malloc_usable_size(block);
  std::memcpy(moved, block, old < size ? old : size);
  free(block);
  return moved;
}
}
#endif
