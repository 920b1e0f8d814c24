// Zoneset files are edited by hand and handed back: whatever the text, the
// reader stays inside it, and a zoneset it builds saves to a text that reads
// back to the same text and is one well-formed XML document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../support/xml_document.h"
#include "zsw_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  // An exact-size copy: the reader must not look past the size it is given.
  char* text = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
  if (text == nullptr) return 0;
  if (size > 0) std::memcpy(text, data, size);
  ZSW_FZS_ZONESET_T zoneset = zsw_ZonesetCreateFromXML(static_cast<int>(size), text);
  std::free(text);
  if (zoneset == nullptr) return 0;
  char* first = nullptr;
  int firstSize = 0;
  if (zsw_ZonesetSaveToXML(zoneset, &firstSize, &first) != ZSW_SUCCESS) std::abort();
  const std::string saved = first;
  zvfuzz::expect_one_document(saved);
  ZSW_FZS_ZONESET_T again = zsw_ZonesetCreateFromXML(firstSize, first);
  if (again == nullptr) std::abort();
  char* second = nullptr;
  int secondSize = 0;
  if (zsw_ZonesetSaveToXML(again, &secondSize, &second) != ZSW_SUCCESS || saved != second) std::abort();
  zsw_libFreeMemory(first);
  zsw_libFreeMemory(second);
  zsw_ZonesetDestroy(&zoneset);
  zsw_ZonesetDestroy(&again);
  return 0;
}
