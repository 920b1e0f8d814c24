/*
 * Copies the right end of a text into a new block, and finds the adapter whose node or port name a
 * settings key contains. The lookup cuts the name out of the key, converts it to upper case and
 * compares it with each record of the shared device list.
 */
#include "core/corestring.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/corelog.h"
#include "core/corestruc.h"
#include "fcmodel/devicedb.h"

namespace {

// The name in a key is written as eight two-digit groups joined by '-'
// (23 characters) and followed by one '.' before "name".
constexpr std::size_t kNameText = 23;

// Upper-case digits are required, because the key's text is converted to upper case before the
// comparison.
void format_name(const std::uint8_t* wwn, char* out, std::size_t size) {
  std::snprintf(out, size, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", wwn[0], wwn[1], wwn[2], wwn[3], wwn[4], wwn[5],
                wwn[6], wwn[7]);
}

int adapter_number_from_key(const char* key, bool port_name) {
  if (key == nullptr) return -1;
  std::size_t limit = strnlen(key, 128);
  std::size_t p = 0;
  bool found = false;
  for (; p + 4 <= limit; ++p) {
    if (std::memcmp(key + p, "name", 4) == 0) {
      found = true;
      break;
    }
  }
  // The window of the name must lie inside the key text.
  if (!found || p < kNameText + 1) return -1;
  char text[kNameText + 1];
  // Starts 24 characters before "name" and leaves out the separator: with "name" at 30, characters
  // 6 to 28 are copied.
  std::memcpy(text, key + p - kNameText - 1, kNameText);
  text[kNameText] = '\0';
  CoreLogMessage(100, "String WWN extracted: %s\n", text);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  CoreLogMessage(100, "String WWN converted: %s\n", text);
  for (SDMDevice* dev = GetDeviceList()->firstDevice; dev != nullptr; dev = dev->next) {
    char name[32];
    format_name(port_name ? dev->DevicePortProperty.WWN : dev->DeviceNodeProperty.WWN, name, sizeof name);
    if (std::strcmp(name, text) == 0) return static_cast<int>(dev->DeviceNumber);
  }
  return -1;
}

}  // namespace

extern "C" {

// Keeps the last count characters: "abcdef" with 2 gives "ef". A negative count gives an empty
// string, and one beyond the length gives the whole text.
char* RightTrim(const char* text, int count) {
  if (text == nullptr) return nullptr;
  std::size_t len = std::strlen(text);
  std::size_t keep = count < 0 ? 0 : static_cast<std::size_t>(count);
  if (keep > len) keep = len;
  // The extra zeroed byte serves as the terminator.
  char* out = static_cast<char*>(CoreZMalloc(static_cast<int>(keep + 1)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text + len - keep, keep);
  return out;
}

int GetAdapterNumberFromWWNNString(const char* key) { return adapter_number_from_key(key, false); }

int GetAdapterNumberFromWWPNString(const char* key) { return adapter_number_from_key(key, true); }

}  // extern "C"
