#pragma once
// Templates for the tests, from readable rows: label, type and value in,
// ".dat" text with CR LF out. The NVRAM template puts the subsystem-ID items
// where the driver interface's own variable table reads them, found by
// setting each variable on a probe image, so an ID check never fails for a
// misplaced field.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sdmapi.h"

namespace settingstest {

struct Row {
  std::string label;
  std::string type;   // "0-255", "\"8\"", or empty for a line without a type
  std::string value;  // written after "= "; empty writes no '='
};

inline std::string dat_line(const Row& r) {
  std::string s = r.label;
  if (!r.type.empty()) s += " [" + r.type + "]";
  if (!r.value.empty()) s += " = " + r.value;
  return s + "\r\n";
}

inline std::string dat_text(const std::vector<Row>& rows) {
  std::string s;
  for (const Row& r : rows) s += dat_line(r);
  return s;
}

inline Row byte_row(int offset, unsigned value) {
  char label[32];
  std::snprintf(label, sizeof label, "Parameter byte 0x%03x", offset);
  return {label, "0-255", std::to_string(value)};
}

// The byte offsets of the subsystem vendor and device IDs in a 512-byte
// image, as the library's variable table places them.
struct IdPlaces {
  int vendor = -1;
  int device = -1;
};

inline int variable_place(int handle, EnumNVRAMVar var) {
  std::uint8_t probe[512] = {};
  if (SDSetVariableValue(handle, probe, var, 0xFFFF) != SDMGT_NONE) return -1;
  for (int i = 0; i < 512; ++i)
    if (probe[i] != 0) return i;
  return -1;
}

inline IdPlaces id_places(int handle) {
  return {variable_place(handle, NVRAMVarSubSystemVendorID1), variable_place(handle, NVRAMVarSubSystemDeviceID1)};
}

// What a 512-byte NVRAM template holds besides plain bytes.
struct NvramLayout {
  IdPlaces ids;
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
  int serial_at = 0x30;
  int serial_bytes = 3;
  // A mixed section: eight one-bit flags, a 7-bit and a 1-bit field, a
  // 16-bit field (4 bytes from bits_at).
  int bits_at = 0x40;
  int size = 512;
};

// Rows of a template laying out layout.size bytes: a 4-character text
// identifier, then every byte, the IDs, serial and checksum as their roles
// ask, each holding the value of values (when given) at its place.
inline std::vector<Row> nvram_rows(const NvramLayout& l, const std::uint8_t* values = nullptr) {
  auto at = [&](int i) -> unsigned { return values != nullptr ? values[i] : 0u; };
  auto word = [&](int i) -> unsigned { return at(i) | at(i + 1) << 8; };
  std::vector<Row> rows = {{"; NVRAM parameters of the test adapter", "", ""}, {"", "", ""}};
  std::string id = "\"";
  for (int i = 0; i < 4; ++i) id += values != nullptr ? static_cast<char>(values[i]) : 'T';
  rows.push_back({"Identifier", "\"4\"", id + "\""});
  const int checksum = l.size - 4;
  for (int i = 4; i < l.size;) {
    if (l.size == 512 && i == l.ids.vendor) {
      rows.push_back({"PCI subsystem vendor ID", "0-65535", std::to_string(l.vendor)});
      i += 2;
    } else if (l.size == 512 && i == l.ids.device) {
      rows.push_back({"PCI subsystem device ID", "0-65535", std::to_string(l.device)});
      i += 2;
    } else if (i >= l.serial_at && i < l.serial_at + l.serial_bytes) {
      rows.push_back({"Adapter serial number part " + std::to_string(i - l.serial_at), "0-255",
                      std::to_string(at(i))});
      ++i;
    } else if (i == l.bits_at) {
      for (int b = 0; b < 8; ++b) rows.push_back({"Option flag " + std::to_string(b), "0-1", std::to_string(at(i) >> b & 1)});
      rows.push_back({"Hard loop ID", "0-125", std::to_string(at(i + 1) & 0x7F)});
      rows.push_back({"Loop reserved", "0-1", std::to_string(at(i + 1) >> 7)});
      rows.push_back({"Frame word", "0-65535", std::to_string(word(i + 2))});
      i += 4;
    } else if (l.size == 512 && i == checksum) {
      rows.push_back({"NVRAM checksum low word", "0-65535", "0"});
      rows.push_back({"NVRAM checksum high word", "0-65535", "0"});
      i += 4;
    } else if (l.size < 512 && i == l.size - 1) {
      rows.push_back({"NVRAM checksum", "0-255", "0"});
      ++i;
    } else {
      rows.push_back(byte_row(i, at(i)));
      ++i;
    }
  }
  return rows;
}

}  // namespace settingstest
