#pragma once
// Selective LUNs: per bound target of a port and per LUN, whether the driver
// presents the LUN (bit 0x80 of its byte in the stored LUN mask). The pending
// single-LUN changes of the command line and menus (g_headlunitemlist), the
// saves of a list, of one target and of every target, and the views.
#include <cstdint>

#include "fcmodel/failover.h"

struct SDMDevice;
struct SDMTarget;

extern "C" {

typedef struct LunItem {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::uint16_t LunId;
  std::uint32_t LunData;  // 1 enable, 0 disable
  struct LunItem* next;
} LunItem;

// 0 or 115.
int AddLunItemToList(const std::uint8_t* node, const std::uint8_t* port, std::uint16_t lun, std::uint32_t data,
                     int keep);
void FreeLunItemList(void);
// 0, 8, 114, 115, 116, 118 or the store write's result.
int updateLunPersistentList(SDMDevice* device);
int saveLunDataSpecificTargetSpecificLun(SDMDevice* device);
int saveLunDataSpecificTarget(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port, int enable);
int saveLunDataAll(SDMDevice* device, int enable);
int retrieveLunDataSpecificTargetSpecificLun(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port,
                                             std::uint16_t lun);
int retrieveLunDataSpecificTarget(SDMDevice* device, const std::uint8_t* node, const std::uint8_t* port);
int retrieveLunDataAll(SDMDevice* device);
void DisplaySelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target);
// 9 enabled, 10 disabled, or a failure code.
int retrieveLunDataSpecificTargetSpecificLunOnMenu(SDMDevice* device, SDMTarget* target, const std::uint8_t* port,
                                                   std::uint16_t lun);

}  // extern "C"

namespace zvtargets {

// The table views: which rule follows a row.
enum class LunView { OneTarget, AllTargets, Report, OneLun };

// The rows of a LUN data list (entry count clamped), for the entries with
// the given names (null: every entry): the number of rows printed.
int print_lun_rows(SDMDevice* device, const FOLUNDATALIST& list, const std::uint8_t* node, const std::uint8_t* port,
                   LunView view);
// The discovered targets marked against a port summary: bound ones take the
// entry's id and multipath control, the others are marked unconfigured.
// lastMatch: a later entry with the same names wins.
void mark_against_summary(SDMDevice* device, const FOPORTSUMMARYLISTBUFFER& summary, bool lastMatch);
// Each LUN byte of the listed targets into their LUNs' pending settings.
void load_lun_settings(SDMDevice* device, const FOLUNDATALIST& list);

}  // namespace zvtargets
