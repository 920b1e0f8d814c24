#pragma once
// What the FCoE engine's commands share: the status line of the output
// rule, formatted console lines, the get-info request and the copy of its
// answer.
#include <cstdint>
#include <cstdio>

#include "core/corestruc.h"
#include "core/print.h"
#include "fcoe/engine.h"

struct SDMDevice;

namespace zvfcoe {

inline constexpr const char* kDashes54 = "------------------------------------------------------";

// In XML mode a status document with status, on the console a line.
void status_line(const char* text, int status = 1);

// One console line of at most 511 characters.
template <typename... Args>
void line(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  tcfxPrint(text);
}

// The get-info request of kind and context; the result holder, or null.
// allocated tells a missing request apart from a missing answer.
const AlderMgtRecord* request_info(SDMDevice* device, std::uint32_t kind, std::uint32_t context, bool* allocated);

// The engine's entry lists are chains through next from CoreZMalloc: freed
// whole (head left null), and counted.
template <typename Entry>
void free_chain(Entry*& head) {
  while (head != nullptr) {
    Entry* next = head->next;
    CoreFree(head);
    head = next;
  }
}
template <typename Entry>
int chain_length(const Entry* head) {
  int n = 0;
  for (const Entry* e = head; e != nullptr; e = e->next) ++n;
  return n;
}

// A copy of the holder's answer (at most one transfer); null without
// memory. *length is the copy's size.
std::uint8_t* copy_answer(const AlderMgtRecord* result, std::uint32_t* length);

}  // namespace zvfcoe
