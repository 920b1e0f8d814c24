#pragma once
// The fields of the two VPD records as the host text and the printed form
// both read them. Every length is bounded by the record.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zvutil.h"

namespace iscsi::vpd_fields {

struct FixedField {
  std::size_t offset;
  std::size_t length;
  const char* label;
};

// Where the fields sit in the fixed 128-byte block.
inline constexpr FixedField kFixedFields[] = {
    {3, 42, "Product Description : "}, {51, 7, "Part Number         : "}, {61, 6, "EC Level            : "},
    {70, 7, "Manufacture ID      : "},  {80, 7, "FRU Number          : "}, {90, 4, "CCIN                : "},
    {97, 2, "Brand Field         : "},
};
static_assert(97 + 2 <= sizeof(SD_VPD_INFO::Vpd));

// A field's text up to its first zero; an empty one shows "NA".
inline std::string fixed_value(const SD_VPD_INFO& r, const FixedField& f) {
  const auto* p = reinterpret_cast<const char*>(r.Vpd + f.offset);
  std::string v(p, strnlen(p, f.length));
  return v.empty() ? "NA" : v;
}

template <std::size_t N>
std::string bounded(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

struct ListItem {
  std::string tag;
  std::string value;
  std::string name;
};

// The entries the record holds, never more than it has room for.
inline std::vector<ListItem> list_items(const VPD_V2& r) {
  const std::uint32_t n = r.NumEntries < VPD_V2_ENTRIES ? r.NumEntries : VPD_V2_ENTRIES;
  std::vector<ListItem> items;
  for (std::uint32_t i = 0; i < n; ++i) {
    const VPD_V2_ENTRY& e = r.Entries[i];
    items.push_back({bounded(e.Tag), bounded(e.FieldData), bounded(e.Description)});
  }
  return items;
}

inline bool is_checksum(const ListItem& i) { return i.tag == "RV" || i.tag == "RVV"; }
inline bool is_unknown(const ListItem& i) {
  return i.name.find("UNKNOWN") != std::string::npos || i.name == "unknown";
}

}  // namespace iscsi::vpd_fields
