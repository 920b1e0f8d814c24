#pragma once
// Circular doubly linked lists with a sentinel head, as the host platform
// lays them out. The management header we build against does not carry the
// list operations, so the library has its own; a link check that fails is
// reported through the platform's Panic. Where the platform lets Panic
// return, the operation is abandoned and reports false, so a list with bad
// links is never written through.
#include <cstdint>

#include "vmkmgmt.h"

struct vmk_ListLinks {
  vmk_ListLinks* prev;
  vmk_ListLinks* next;
};

namespace zv::fcdrv {

#define ZV_LIST_CHECK(cond)                                                          \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      Panic("Failed at %s:%d -- VMK_ASSERT(%s)", __FILE_NAME__, __LINE__, #cond); \
      return false;                                                                  \
    }                                                                                \
  } while (0)

inline void list_init(vmk_ListLinks* head) {
  head->prev = head;
  head->next = head;
}

inline bool list_is_empty(const vmk_ListLinks* head) { return head->next == head; }

inline std::uint32_t list_length(const vmk_ListLinks* head) {
  std::uint32_t n = 0;
  for (const vmk_ListLinks* l = head->next; l != head; l = l->next) ++n;
  return n;
}

// Appends item at the tail, so list order is insertion order.
inline bool list_insert_tail(vmk_ListLinks* head, vmk_ListLinks* item) {
  ZV_LIST_CHECK(head->prev != nullptr && head->next != nullptr);
  ZV_LIST_CHECK(head->prev->next == head);
  ZV_LIST_CHECK(item != head);
  item->prev = head->prev;
  item->next = head;
  head->prev->next = item;
  head->prev = item;
  return true;
}

inline bool list_remove(vmk_ListLinks* item) {
  ZV_LIST_CHECK(item->prev != nullptr && item->next != nullptr);
  ZV_LIST_CHECK(item->next != item);
  ZV_LIST_CHECK(item->prev->next == item && item->next->prev == item);
  item->prev->next = item->next;
  item->next->prev = item->prev;
  item->prev = nullptr;
  item->next = nullptr;
  return true;
}

#undef ZV_LIST_CHECK

}  // namespace zv::fcdrv
