#pragma once
// Two driver options of the module's options line, "Bind=" and
// "ConfigRequired=", presented as five HBA features and written back to the
// line.
#include <cstddef>
#include <cstdint>

extern "C" {

// Caller-owned records, exchanged by pointer; the compiler's natural layout
// is the same in both lanes (32-bit fields only).
typedef struct FEATURE_GET_ENTRY {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint32_t Feature;
  std::uint32_t Group;
  std::uint32_t Minimum;
  std::uint32_t Maximum;
  std::uint32_t Default;
  std::uint32_t Current;
  std::uint32_t Attribute;
  std::uint32_t Operation;
  char BriefDesc[16];
  std::uint32_t Reserved[8];
} FEATURE_GET_ENTRY;
static_assert(sizeof(FEATURE_GET_ENTRY) == 88 && offsetof(FEATURE_GET_ENTRY, BriefDesc) == 40, "feature entry");

// NoOfEntries entries follow the count; one is declared.
typedef struct FEATURE_GET_LIST {
  std::uint32_t NoOfEntries;
  FEATURE_GET_ENTRY Entry[1];
} FEATURE_GET_LIST;

typedef struct FEATURE_SET_ENTRY {
  std::uint32_t Feature;
  std::uint32_t Current;
  std::uint32_t Operation;
  std::uint32_t Reserved;
} FEATURE_SET_ENTRY;
static_assert(sizeof(FEATURE_SET_ENTRY) == 16, "feature set entry");

typedef struct FEATURE_SET_LIST {
  std::uint32_t NoOfEntries;
  FEATURE_SET_ENTRY Entry[1];
} FEATURE_SET_LIST;

// One driver option: present on the line (or to be written), to be dropped
// from it, its value and its name with the "=".
typedef struct INT_FEATURE {
  std::uint16_t Present;
  std::uint16_t Drop;
  std::int32_t Value;
  char Name[32];
} INT_FEATURE;

extern const INT_FEATURE int_features[2];
extern const FEATURE_GET_ENTRY sup_features[32];

std::uint32_t fea_load_int_features(std::uint32_t handle, INT_FEATURE* settings);
std::uint32_t fea_write_int_features(std::uint32_t handle, INT_FEATURE* settings);
int fea_validate_entry_range(const FEATURE_SET_ENTRY* entry);

std::uint32_t SDGetHbaFeature(std::uint32_t handle, std::uint32_t feature, FEATURE_GET_ENTRY* entry);
std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t handle, FEATURE_GET_LIST* list);
std::uint32_t SDSetHbaFeature(std::uint32_t handle, std::uint32_t feature, std::uint32_t current,
                              std::uint32_t operation);
std::uint32_t SDSetHbaFeatureList(std::uint32_t handle, FEATURE_SET_LIST* list);

}  // extern "C"

namespace zvfcmodel::stores {

// The options of an options line (at most ZV_OPT_LINE_SIZE characters) into
// settings: a token that begins with an option's name and goes on with a
// number makes the option present with that value.
void read_feature_options(const char* line, INT_FEATURE* settings);

}  // namespace zvfcmodel::stores
