// The switch library's containers: a bounded FIFO queue that drops its oldest
// entry when full, a pointer list that doubles its capacity, and a list of
// text slots without duplicates. None of them locks: the structures that hold
// them do.
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_trace.h"

// Hands out untyped pointers from a linked queue and a growing array, and addresses fixed-size
// text slots in one block. Entries join the queue at lastrec and leave at firstrec; pushing past
// the limit and destroying the queue both go through zsw_FIFOPop, so the unlinking is done in one
// place. Searches rely on a caller's compare function that answers 0 for a match. Containers own
// their nodes and arrays, while the stored data is freed only on request or when a full queue
// drops it.
int zsw_FIFOCreate(ZSW_FIFOSTACK_T** queue, int size) {
  if (queue == nullptr || size <= 0) return 0;
  auto* q = static_cast<ZSW_FIFOSTACK_T*>(std::calloc(1, sizeof(ZSW_FIFOSTACK_T)));
  if (q == nullptr) return 0;
  q->size = size;
  *queue = q;
  return 1;
}

int zsw_FIFOPop(ZSW_FIFOSTACK_T* queue, void** data) {
  // Cleared before the checks, so a caller that pops an empty queue sees null and not a stale
  // pointer.
  if (data != nullptr) *data = nullptr;
  if (queue == nullptr || queue->firstrec == nullptr) return 0;
  ZSW_FIFOITEM_T* item = queue->firstrec;
  queue->firstrec = item->next;
  // Once the last node is gone, lastrec must not keep pointing at it, or the next push would link
  // onto freed memory.
  if (queue->firstrec == nullptr) queue->lastrec = nullptr;
  --queue->reccount;
  if (data != nullptr) *data = item->data;
  // Only the node is freed; the data now belongs to the caller.
  std::free(item);
  return 1;
}

int zsw_FIFODestroy(ZSW_FIFOSTACK_T* queue, int freeData) {
  if (queue == nullptr) return 0;
  void* data = nullptr;
  // The loop ends on the return value and not on data, since a null pointer is a valid entry.
  while (zsw_FIFOPop(queue, &data)) {
    if (freeData) std::free(data);
  }
  std::free(queue);
  return 1;
}

int zsw_FIFOPush(ZSW_FIFOSTACK_T* queue, void* data) {
  if (queue == nullptr) return 0;
  auto* item = static_cast<ZSW_FIFOITEM_T*>(std::calloc(1, sizeof(ZSW_FIFOITEM_T)));
  if (item == nullptr) return 0;
  item->data = data;
  if (queue->lastrec != nullptr) {
    queue->lastrec->next = item;
  } else {
    queue->firstrec = item;
  }
  queue->lastrec = item;
  ++queue->reccount;
  // Never full: the oldest entry makes room.
  if (queue->reccount > queue->size) {
    // With size 3, the fourth push raises reccount to 4 and the pop brings it back to 3. The
    // dropped data goes to free, so entries must be heap blocks whose pointers nobody else relies
    // on.
    void* oldest = nullptr;
    zsw_FIFOPop(queue, &oldest);
    std::free(oldest);
  }
  return 1;
}

int zsw_FIFOFind(ZSW_FIFOSTACK_T* queue, ZSW_COMPARE_T compare, const void* searchval) {
  if (queue == nullptr || compare == nullptr) return 0;
  for (ZSW_FIFOITEM_T* item = queue->firstrec; item != nullptr; item = item->next) {
    if (compare(item->data, searchval) == 0) return 1;
  }
  return 0;
}

namespace {
bool list_present(const ZSW_PTRLIST_T* list, const char* function) {
  if (list != nullptr) return true;
  zsw__trace(ZSW_TRACE_ERRS, function, "pList is empty");
  return false;
}
}  // namespace

int zsw_PtrListCreate(ZSW_PTRLIST_T** list) {
  if (list == nullptr) return 0;
  auto* l = static_cast<ZSW_PTRLIST_T*>(std::calloc(1, sizeof(ZSW_PTRLIST_T)));
  if (l == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_PtrListCreate", "malloc failed.");
    return 0;
  }
  l->items = static_cast<void**>(std::calloc(1, sizeof(void*)));
  if (l->items == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_PtrListCreate", "malloc failed");
    std::free(l);
    return 0;
  }
  l->listSize = 1;
  *list = l;
  return 1;
}

int zsw_PtrListDestroy(ZSW_PTRLIST_T* list, int freeData) {
  if (!list_present(list, "zsw_PtrListDestroy")) return 0;
  if (freeData) {
    for (int i = 0; i < list->count; ++i) std::free(list->items[i]);
  }
  std::free(list->items);
  std::free(list);
  return 1;
}

int zsw_PtrListAddItem(ZSW_PTRLIST_T* list, void* item) {
  if (!list_present(list, "zsw_PtrListAddItem")) return 0;
  if (list->count == list->listSize) {
    // Capacity runs 1, 2, 4, 8: the fifth item finds count and listSize at 4 and grows the array
    // to 8.
    const int capacity = list->listSize > 0 ? list->listSize * 2 : 1;
    // The result is kept apart from items because a failed realloc leaves the old array valid; the
    // list then stays as it was.
    auto* grown = static_cast<void**>(std::realloc(list->items, sizeof(void*) * static_cast<std::size_t>(capacity)));
    if (grown == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_PtrListAddItem", "realloc failed");
      return 0;
    }
    list->items = grown;
    list->listSize = capacity;
  }
  list->items[list->count++] = item;
  return 1;
}

int zsw_PtrListRemoveItem(ZSW_PTRLIST_T* list, void* item) {
  if (!list_present(list, "zsw_PtrListRemoveItem")) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (list->items[i] == item) {
      // Closes the gap and keeps the order: with 5 items and i = 1, three pointers move down. For
      // the last item the length is 0. The item itself is not freed.
      std::memmove(&list->items[i], &list->items[i + 1], sizeof(void*) * static_cast<std::size_t>(list->count - i - 1));
      --list->count;
      return 1;
    }
  }
  zsw__trace(ZSW_TRACE_ERRS, "zsw_PtrListRemoveItem", "Item not found");
  return 0;
}

void* zsw_PtrListFind(ZSW_PTRLIST_T* list, ZSW_COMPARE_T compare, const void* searchval) {
  if (!list_present(list, "zsw_PtrListFind") || compare == nullptr) return nullptr;
  for (int i = 0; i < list->count; ++i) {
    if (compare(list->items[i], searchval) == 0) return list->items[i];
  }
  return nullptr;
}

char* zsw_StringListFind(char* list, int count, const char* text, int slotSize) {
  const int index = zsw_libFindStringInList(text, slotSize, list, count);
  // Slots lie back to back, so index 2 with 32-byte slots is offset 64. The product is taken in
  // size_t so that it cannot overflow an int.
  return index < 0 ? nullptr : list + static_cast<std::size_t>(index) * static_cast<std::size_t>(slotSize);
}

int zsw_StringlistAdd(char** list, int* count, const char* text, int slotSize) {
  if (list == nullptr || count == nullptr || text == nullptr) return 0;
  // Text already listed counts as success and leaves list and count alone.
  if (zsw_StringListFind(*list, *count, text, slotSize) != nullptr) return 1;
  return zsw_libAddStringToList(text, slotSize, list, count) == ZSW_SUCCESS ? 1 : 0;
}
