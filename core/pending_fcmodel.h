#pragma once
// What the core and the device database use of device-model services that
// are not built yet: the HBA feature store and the building of the device
// list. The failover calls and the target beacon live in fcmodel/.
// TODO(pending): their owners replace these stand-ins with their own records
// and calls; the users read only the fields named here.
#include <cstddef>
#include <cstdint>

#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"

extern "C" {

// The driver feature list of the HBA feature store.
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
static_assert(sizeof(FEATURE_GET_ENTRY) == 88, "feature entry");

// NoOfEntries entries follow the count; one is declared.
typedef struct FEATURE_GET_LIST {
  std::uint32_t NoOfEntries;
  FEATURE_GET_ENTRY Entry[1];
} FEATURE_GET_LIST;

// The HBA feature store of the device model (a main-library call).
std::uint32_t SDGetHbaSupportedFeatureList(std::uint32_t handle, FEATURE_GET_LIST* list);

int CoreInitializeDevices(void);
int CoreReinitializeDevices(int reason);

}  // extern "C"
