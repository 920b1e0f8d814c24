// The growable list of fixed-size elements. Out of memory leaves the list as
// it was and answers null (0 for a resize): a library inside a host process
// never ends it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tcix/tcix_core.h"
#include "zv/export.h"

namespace {

// Keeps a growable array of equal-sized elements: the caller owns the header and the heap block
// hangs from it. listm_init must run first, as it overwrites the header without freeing.
// listm_append copies elements in and grows through listm_resize; the getters give out pointers
// into the block or copies. Growth can move the block, so a pointer from listm_get_node holds only
// until the next append or resize.
bool bytes_of(uint32_t count, uint32_t elem_size, std::size_t& out) {
  uint64_t total = uint64_t{count} * elem_size;
  if (total > SIZE_MAX) return false;
  out = static_cast<std::size_t>(total);
  return true;
}

void report_no_memory(uint64_t size) {
  std::fprintf(stderr, "Unable to allocate memory for size %u\n", static_cast<unsigned>(size));
}

}  // namespace

ZV_API listm_t* listm_init(listm_t* list, uint32_t capacity, uint32_t step, uint32_t elem_size) {
  if (list == nullptr) return nullptr;
  std::memset(list, 0, sizeof *list);
  std::size_t bytes = 0;
  // A zero-byte request becomes one byte, so null can only mean failure.
  void* data = bytes_of(capacity, elem_size, bytes) ? std::calloc(1, bytes == 0 ? 1 : bytes) : nullptr;
  if (data == nullptr) {
    report_no_memory(uint64_t{capacity} * elem_size);
    return nullptr;
  }
  list->data = data;
  list->capacity = capacity;
  list->step = step;
  list->elem_size = elem_size;
  return list;
}

ZV_API uint32_t listm_resize(listm_t* list, uint32_t capacity) {
  if (list == nullptr) return 0;
  if (list->capacity >= capacity) return list->capacity;
  std::size_t bytes = 0, old_bytes = 0;
  // A failed realloc keeps the old block valid, so list->data is replaced only after success.
  void* data = bytes_of(capacity, list->elem_size, bytes) ? std::realloc(list->data, bytes == 0 ? 1 : bytes) : nullptr;
  if (data == nullptr) {
    report_no_memory(uint64_t{capacity} * list->elem_size);
    return 0;
  }
  bytes_of(list->capacity, list->elem_size, old_bytes);
  // realloc leaves the added bytes undefined. Growing from 4 to 6 elements of 8 bytes clears bytes
  // 32 to 47.
  std::memset(static_cast<char*>(data) + old_bytes, 0, bytes - old_bytes);
  list->data = data;
  list->capacity = capacity;
  return capacity;
}

ZV_API listm_t* listm_append(listm_t* list, const void* element) {
  if (list == nullptr || element == nullptr || list->data == nullptr) return nullptr;
  // Grows one slot early: with capacity 4 and step 4, the fourth append first raises the capacity
  // to 8.
  if (uint64_t{list->count} + 1 >= list->capacity) {
    uint64_t grown = uint64_t{list->capacity} + list->step;
    // Without a step a full list still needs room for this element.
    if (grown <= list->count) grown = uint64_t{list->count} + 1;
    if (grown <= UINT32_MAX) listm_resize(list, static_cast<uint32_t>(grown));
    // A failed growth still takes the element while a slot is left.
    if (list->count >= list->capacity) return nullptr;
  }
  std::memcpy(static_cast<char*>(list->data) + std::size_t{list->count} * list->elem_size, element, list->elem_size);
  ++list->count;
  return list;
}

ZV_API void* listm_get_node(const listm_t* list, uint32_t idx) {
  if (list == nullptr || list->data == nullptr || idx >= list->count) return nullptr;
  return static_cast<char*>(list->data) + std::size_t{idx} * list->elem_size;
}

ZV_API int listm_get_node_at_idx(const listm_t* list, void* out, uint32_t idx) {
  if (list == nullptr || out == nullptr) return 0;
  // Clearing first means an index out of range leaves zeros in out, which must hold elem_size
  // bytes.
  std::memset(out, 0, list->elem_size);
  const void* node = listm_get_node(list, idx);
  if (node == nullptr) return 0;
  std::memcpy(out, node, list->elem_size);
  return 1;
}

ZV_API int listm_get_first(const listm_t* list, void* out) {
  if (list == nullptr || out == nullptr) return 0;
  std::memset(out, 0, list->elem_size);
  if (list->count == 0) return 0;
  // Takes the element at count - 1, the one appended last.
  return listm_get_node_at_idx(list, out, list->count - 1);
}

ZV_API uint32_t listm_get_size(const listm_t* list) { return list != nullptr ? list->count : 0; }
ZV_API uint32_t listm_get_idx(const listm_t* list) { return list != nullptr ? list->count : 0; }

ZV_API void listm_free(listm_t* list) {
  if (list == nullptr) return;
  std::free(list->data);
  // The cleared header makes a repeated call free null and later appends return null.
  std::memset(list, 0, sizeof *list);
}
