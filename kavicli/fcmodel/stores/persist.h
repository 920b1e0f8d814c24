#pragma once
// One adapter port's persistent binding in the per-module store (read,
// merged with the caller's targets or LUNs, path numbers checked, saved),
// and the lists and deletes of persistent ports and targets over every
// supported module and both stores.
#include <cstdint>

#include "fcmodel/stores/conftext.h"

#define ZV_PATH_GROUPS 8192

extern "C" {

typedef struct FOPERSISTENTDEVICEENTRY {
  std::uint8_t PortName[8];
} FOPERSISTENTDEVICEENTRY;

typedef struct FOPERSISTENTDEVICEENTRYLIST {
  FOPERSISTENTDEVICEENTRY DeviceList[32];
} FOPERSISTENTDEVICEENTRYLIST;

typedef struct FOPERSISTENTTARGETENTRY {
  std::uint8_t NodeName[8];
} FOPERSISTENTTARGETENTRY;

typedef struct FOPERSISTENTTARGETENTRYLIST {
  FOPERSISTENTTARGETENTRY TargetList[256];
} FOPERSISTENTTARGETENTRYLIST;

// One stored target while path numbers are examined, chained in its group.
typedef struct FOPATHRECORD {
  FOPORTSUMMARYENTRY Entry;
  std::uint16_t Slot;
  struct FOPATHRECORD* Next;
} FOPATHRECORD;

std::uint32_t ISDFoGetPersistentDeviceEntryList(FOPERSISTENTDEVICEENTRYLIST* list);
std::uint32_t ISDFoDeletePersistentDeviceEntry(const std::uint8_t* portName);
std::uint32_t ISDFoGetPersistentTargetEntryList(FOPERSISTENTTARGETENTRYLIST* list);
std::uint32_t ISDFoDeletePersistentTargetEntry(const std::uint8_t* nodeName);

// Merges answer 0; a new entry that finds no free place is left out alone.
std::uint32_t update_new_targets_from_user(FOPORTSUMMARYLISTBUFFER* stored, const FOPORTSUMMARYLISTBUFFER* user);
std::uint32_t update_new_luns_from_user(FOLUNDATALIST* stored, const FOLUNDATALIST* user);
int zvapi_get_free_conf_inst(const FOPERSISTHBALIST* list, int* slot);
// 0, or 0x20000072 when the list is full.
std::uint32_t AddUniqueTargetToPersistentList(const std::uint8_t* nodeName, FOPERSISTENTTARGETENTRYLIST* list,
                                              int* count);
void zvapi_validate_portsummary_data(FOPERSISTHBALIST* list);
int add_to_path_list(FOPATHRECORD** groups, FOPATHRECORD* record);
int check_and_fix_path_lists(FOPATHRECORD** groups);

}  // extern "C"

namespace zvfcmodel::stores {

// Entry k of a slot's two lists describes one target: after one list was
// replaced or merged (kind 1 the targets, kind 2 the LUNs), the other is
// rearranged by port name to match, a target it lacks starting with its LUNs
// as a parse starts them. False when no work list could be had.
bool align_entries(FOPERSISTHBA& h, int kind);

}  // namespace zvfcmodel::stores
