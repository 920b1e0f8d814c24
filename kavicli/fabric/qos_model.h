#pragma once
// QoS of virtual ports: the short-lived QoS list built from the adapter-port
// list for the bandwidth arithmetic, its commit back, the enable and lock
// states kept in the alias preference file, the capability tests, the scans
// of a physical port's virtual ports and the display labels.
#include <cstdint>

#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"

extern "C" {

#define QOS_BY_PRIORITY 0
#define QOS_BY_BANDWIDTH 1
#define ZV_QOS_MAX_VPORTS 126
#define ZV_QOS_MASTER_SLOTS 64

// Status codes of the QoS code.
enum {
  QOS_STATUS_OK = 0,
  QOS_STATUS_NULL_ENTRY = 8,
  QOS_STATUS_NOT_IN_MASTER = 10,
  QOS_STATUS_LIST_FULL = 11,
  QOS_STATUS_NO_VPORT_ENTRY = 12,
  QOS_STATUS_NO_SEED = 13,
  QOS_STATUS_NO_LIST_MEMORY = 14,
  QOS_STATUS_NO_ENTRY_MEMORY = 16,
  QOS_STATUS_NEGATIVE_VALUE = 17,
  QOS_STATUS_NO_MEMORY = 115,
  QOS_STATUS_NOT_VPORT = 282,
  QOS_STATUS_NO_DEVICE = 283,
  QOS_STATUS_LOCKED = 291,
  QOS_STATUS_NOT_OWNED = 292,
  QOS_STATUS_ENABLE_WRITE = 370,
  QOS_STATUS_LOCK_WRITE = 371,
  QOS_STATUS_PHYS_ENABLE_WRITE = 372,
  QOS_STATUS_PHYS_LOCK_WRITE = 373,
  QOS_STATUS_BAD_TYPE = 374,
  QOS_STATUS_BAD_PRIORITY = 375,
  QOS_STATUS_BAD_PERCENT = 376,
  QOS_STATUS_BAD_SPEED = 377,
  QOS_STATUS_OVERFLOW = 378,
  QOS_STATUS_DISABLED = 379,
  QOS_STATUS_MENU_LOCKED = 380,
  QOS_STATUS_UPDATE_FAILED = 381,
  QOS_STATUS_NO_VFABRIC = 410,
};

typedef struct QoSvPortEntry {
  std::uint16_t vPortId;
  std::uint8_t WWPN[8];
  // 1 for an entry built from a virtual port, 0 in a physical port's seed.
  std::uint16_t isVirtual;
  std::int32_t PortNumber;
  std::int16_t QoSType;
  std::int16_t QoSBwType;
  std::int16_t QoSVal;
  std::int16_t QoSSettingLock;
  std::int16_t QoSSettingEnable;
  std::int32_t PortSpeed;
  std::int32_t Number;
  struct QoSvPortEntry* next;
  struct QoSvPortEntry* prev;
} QoSvPortEntry;

typedef struct QoSvPortList {
  std::int16_t QoSType;
  std::int16_t QoSBwType;
  std::int16_t QoSVal;
  std::uint16_t NumOfVirtualPorts;
  std::int16_t MaxPercentageBW;
  std::int16_t MaxRemainingPercentageBW;
  std::int32_t PortNumber;
  std::uint8_t WWPN[8];
  std::uint8_t virtualWwpn[ZV_QOS_MAX_VPORTS][8];
  QoSvPortEntry* head;
  QoSvPortEntry* tail;
  QoSvPortEntry* cursor;
} QoSvPortList;

typedef struct QoSMasterList {
  std::uint8_t portCount;
  QoSvPortList* index[ZV_QOS_MASTER_SLOTS];
} QoSMasterList;

// The request handed to the adapter; nothing reads it on this platform.
typedef struct QoSRequest {
  std::uint32_t Instance;
  std::uint16_t vPortId;
  std::int16_t QoSType;
  std::int16_t QoSVal;
} QoSRequest;

extern QoSMasterList masterList;
extern std::int32_t QoSListInitialized;
extern std::int32_t g_bQoSConfigChanged;
extern std::int32_t g_UpdateQoSList;
extern std::int16_t MAX_BW_PERCENTAGE;
extern char printWwpn[40];

// ---- capability and limits

int IsQoSSupportedDevice(std::uint16_t deviceId);
int GetDeviceMaxVportsSupportQOS(const SDMDevice* device);
int GetMaxVportsSupportQOS(std::uint32_t instance);
// 0 for eight "0" characters, eight zero bytes or eight 0xFF bytes, else 1.
int IsWwpnValid(const std::uint8_t* wwpn);
int GetUpdateQoSListStatus(void);
int SetUpdateQoSListStatus(int value);

// ---- the QoS list

int InitializeQoSList(void);
void FreeQoSList(void);
void PrintQoSList(void);
int CommitChangesToAdapterList(void);
int CreateVirtualPortList(QoSvPortList** slot, const QoSvPortEntry* seed, const AdapterEntry* physical);
int AddVirtualPortToVirtualList(QoSvPortList** slot, const QoSvPortEntry* source);
int AddNodeToPortList(QoSvPortList* list, QoSvPortEntry* entry);
int InitPort(QoSvPortEntry** entry);
void CopyPort(QoSvPortEntry* entry, const QoSvPortEntry* source);
int InitPortList(QoSvPortList** list);
QoSvPortList* GetVirtualPortList(const std::uint8_t* wwpn);
int GetVirtualPortListIndex(const std::uint8_t* wwpn);
QoSvPortEntry* GetVirtualPort(const std::uint8_t* wwpn);
int GetVirtualPortIndex(const std::uint8_t* wwpn);
QoSvPortList* GetPhysicalPortList(const std::uint8_t* wwpn);
int IsVirtualListValid(const QoSvPortList* list);
int IsVirtualPortValid(const QoSvPortEntry* entry);
int FindTargetVirtualList(const QoSvPortEntry* entry);
// MaxPercentageBW and a fresh remaining share; -1 for a null list.
int InitializePortListValues(QoSvPortList* list);

// ---- enable and lock states (kind 1 a virtual port, 0 a physical port)

int SetQoSEnableState(const AdapterEntry* entry, const char* value, int kind);
int SetQoSLockState(const AdapterEntry* entry, const char* value, int kind);
// The out text, when given, holds 256 characters.
int GetQoSEnableState(const AdapterEntry* entry, char* value, int kind);
int GetQoSLockState(const AdapterEntry* entry, char* value, int kind);

// ---- scans of a physical port's virtual ports

int GetCurrentAdapterQoSType(const SDMDevice* device);
int DetectQoSTypeInconsistenciesPerHBA(const SDMDevice* device);
int DetectAndAdjustQoSInconsistenciesPerHBA(const SDMDevice* device);
int DetectAndReAdjustQoSSettings(void);
int IsQoSTypeChanged(const SDMDevice* device, std::int16_t* type, std::int16_t newType);
int CheckVirtualPortsQoSType(const SDMDevice* device);
AdapterEntry* ModifyAdapterEntryQoSAdapterEntryQoS(const SDMDevice* device, std::int16_t type, std::int16_t value);

// ---- hand-off to the adapter: accepted without effect on this platform

int UpdateAdapterQoS(const SDMDevice* device, const QoSRequest* request);
int UpdatevPortQoSTypeAndValue(const SDMDevice* device, std::int16_t type, std::int16_t value);
int UpdateQoSForVPortsPerHBA(const SDMDevice* device, int type);

// ---- display

char* GetWwpn(const std::uint8_t* wwpn);
void PrintWwpn(const std::uint8_t* wwpn);
const char* PrintQoSType(const QoSvPortEntry* entry);
const char* PrintBwType(const QoSvPortEntry* entry);
const char* PrintPriorityLevel(const QoSvPortEntry* entry);
const char* PrintLock(const QoSvPortEntry* entry);
const char* PrintEnable(const QoSvPortEntry* entry);
char* GetVirtualPortStr(const QoSvPortEntry* entry);

}  // extern "C"
