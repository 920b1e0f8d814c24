#pragma once
// The in-memory tables of target persistent binding: the binding table of the
// port being edited (g_headtargetitemlist), the targets typed on the command
// line (g_cmdtargetitemlist), the persistent device list read from the
// driver's store, the failover-driver checks the binding commands run first,
// and the store reads every binding and selective-LUN operation shares.
#include <cstdint>

#include "fcmodel/failover.h"
#include "fcmodel/stores/persist.h"

struct SDMDevice;

extern "C" {

typedef struct TargetItem {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::uint8_t PortId[3];
  std::uint16_t TargetId;
  struct TargetItem* next;
} TargetItem;

typedef struct PersistentDeviceEntry {
  std::uint8_t NodeName[8];
  std::uint8_t PortName[8];
  std::uint8_t PortId[3];
  std::uint16_t TargetId;
  struct PersistentDeviceEntry* next;
} PersistentDeviceEntry;

// The heads of the two target item lists are the command line's request
// state (cli/request.h); this one is ours.
extern PersistentDeviceEntry* g_GetDevicePersisListWWNList;

// ---- target item lists; byNames non-zero matches node and port name, zero
// the 3-byte port id. Results: 0, 110 duplicate id, 115 no memory, 117 none.
int AddTargetItemToList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                        std::uint16_t targetId, int keep);
void FreeTargetItemList(void);
void FreeCmdTargetItemList(void);
std::uint16_t GetTotalTargetInTargetItemList(void);
void PrintTargetItemList(void);
TargetItem* SearchTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port,
                                         const std::uint8_t* portId, std::uint16_t targetId, int byNames);
int FindLocationInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                 std::uint16_t targetId, int byNames);
int AddNewEntryToTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                std::uint16_t targetId, int byNames);
int DeleteEntryInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                std::uint16_t targetId);
int AddConfiguredTargetItemToList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                                  std::uint16_t targetId);
// names: node name then port name, 16 bytes.
TargetItem* SearchPersistentDeviceInTargetItemList(const std::uint8_t* names);
int UpdateTargetEntryInTargetItemList(const std::uint8_t* node, const std::uint8_t* port,
                                      const std::uint8_t* portId, std::uint16_t currentId, std::uint16_t newId,
                                      int byId);

// ---- the persistent device list
void GetPersistentDeviceList(void);
int GetPersistentDeviceListSpecificHBA(SDMDevice* device, int byNames);
void FreePersistentDeviceList(void);
void PrintPersistentDeviceList(void);
int PersistentDeviceListCount(void);
PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceList(const std::uint8_t* node);
PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceListByWWPN(const std::uint8_t* port,
                                                                          const std::uint8_t* node);
PersistentDeviceEntry* SearchPersistentDeviceInPersistentDeviceListByPortId(const std::uint8_t* portId);
// key: node name, port name and port id, 19 bytes.
PersistentDeviceEntry* SearchDeviceInPersistentDeviceList(const std::uint8_t* key);

// ---- failover drivers: 1 yes, 0 no, 8 no port, 114 nothing readable
int DetectFailOverConfigBySBMAllHBAs(void);
int DetectFailOverConfigBySBMSpecificHBA(SDMDevice* device);

// ---- reconciliation of the earlier save path
int SearchTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                         std::uint16_t targetId, int byNames);
int FindTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                               std::uint16_t targetId, int byNames);
int FindAndUpdateTargetInTargetItemList(const std::uint8_t* node, const std::uint8_t* port,
                                        const std::uint8_t* portId, std::uint16_t targetId);

}  // extern "C"

namespace zvtargets {

inline constexpr int kNoPort = 8;
inline constexpr int kDuplicateId = 110;
inline constexpr int kInvalidId = 111;
inline constexpr int kStoreUnreadable = 114;
inline constexpr int kNoMemory = 115;
inline constexpr int kNothingFound = 116;
inline constexpr int kNotBound = 117;
inline constexpr int kLunUnknown = 118;
inline constexpr int kNoTarget = 119;
inline constexpr int kFailoverDriver = 126;

// The store's lists hold 256 entries whatever their count says.
inline int entry_count(std::uint16_t count) { return count > 256 ? 256 : count; }

// A port's stored port summary (source 1) into a zeroed buffer; a store with
// nothing for the port answers 0 with an empty list.
std::uint32_t read_port_summary(SDMDevice* device, FOPORTSUMMARYLISTBUFFER* list);
// A port's LUN data list from the store (source 1) or the driver (0), with
// the same reading of the no-data statuses.
std::uint32_t read_lun_data(SDMDevice* device, FOLUNDATALIST* list, std::uint16_t source);
// Binding by node and port name, unless the driver says it binds by port id.
bool binds_by_names(SDMDevice* device);
// The walks of the persistent device list's builders over store buffers:
// every stored node name (numbered in order), or one port's stored entries.
void add_persistent_names(const FOPERSISTENTTARGETENTRYLIST& list);
void add_persistent_entries(SDMDevice* device, const FOPORTSUMMARYLISTBUFFER& summary, int byNames);
// Messages of the binding commands: a console line, or with XML output on a
// status document (status 1 on failure, reboot 1 on success).
void binding_status(int status, const char* message, int header = 1, int footer = 1);
// Tells the user the port's store cannot be read (as binding_status does);
// returns kStoreUnreadable.
int store_unreadable(int header = 1, int footer = 1);

}  // namespace zvtargets
