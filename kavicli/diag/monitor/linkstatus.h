#pragma once
// Link status of a port: the link error counters of the port and of every
// target behind it as a list of entries, the reference copies a monitoring
// run keeps (the total list), the counter resets, and the monitor that
// shows the samples with its mode keys and CSV log.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diag/monitor/settings.h"
#include "sdmapi.h"

struct SDMDevice;

// One sample of a port or a target; a list through pNext. The unified API
// hands this layout to its host.
typedef struct LinkStatusEntry {
  // 0 clean or not examined, -1 port statistics unreadable, -11 target
  // query failed, -12 target link errors, -16 target not present.
  std::int32_t iLinkStatus;
  char acLinkStatusMessage[64];
  std::int32_t iLoopID;
  std::uint8_t acPortID[3];
  std::uint8_t acNodeWWN[8];
  std::uint8_t acPortWWN[8];
  char acDevType[17];
  std::uint32_t ControllerErrorCount;
  std::uint32_t DeviceErrorCount;
  std::uint32_t IOCount;
  std::uint32_t MegabyteCount;
  std::uint32_t LipResetCount;
  std::uint32_t InterruptCount;
  std::uint32_t LinkFailureCount;
  std::uint32_t LossOfSyncCount;
  std::uint32_t LossOfSignalCount;
  std::uint32_t PrimitiveSeqProtocolErrorCount;
  std::uint32_t InvalidTransmissionWordCount;
  std::uint32_t InvalidCRCCount;
  std::int32_t iStatusCode;
  char acStatusDetail[256];
  char acTimeStamp[72];
  char acDateTime[56];
  struct LinkStatusEntry* pNext;
} LinkStatusEntry;

static_assert(offsetof(LinkStatusEntry, iLoopID) == 68 && offsetof(LinkStatusEntry, acPortID) == 72);
static_assert(offsetof(LinkStatusEntry, acDevType) == 91 && offsetof(LinkStatusEntry, ControllerErrorCount) == 108);
static_assert(offsetof(LinkStatusEntry, InvalidCRCCount) == 152 && offsetof(LinkStatusEntry, iStatusCode) == 156);
static_assert(offsetof(LinkStatusEntry, acTimeStamp) == 416 && offsetof(LinkStatusEntry, acDateTime) == 488);
#if defined(__i386__)
static_assert(offsetof(LinkStatusEntry, pNext) == 544 && sizeof(LinkStatusEntry) == 548, "LinkStatusEntry");
#endif

extern "C" {

// The reference copies of a monitoring run, in the order they were taken.
extern LinkStatusEntry* g_pLinkStatusList;
// Sample number within a monitoring run (1 the first); the mode flags the
// monitor's keys set.
extern int g_iRunCount;
extern int g_bResetStat;
extern int g_bRefreshCurrent;
extern int g_bRefreshTotal;
extern int g_bStopLinkStatus;
// AutoPoll, SetRate, LogToFile of the link status monitor.
extern UserStatParamEntry UserLinkStatTable[3];

LinkStatusEntry* GetLinkStatus(SDMDevice* device);
LinkStatusEntry* GetFCoELinkStatus(SDMDevice* device);
void FreeLinkStatusResultList(LinkStatusEntry* list);
int AddLinkStatusToLinkStatusList(LinkStatusEntry* entry);
LinkStatusEntry* FindDeviceInLinkStatusList(const LinkStatusEntry* entry);
void DeleteAllDevicesInLinkStatusList(void);
int ResetLinkStatus(SDMDevice* device);
int ResetFwPrivStatsCounters(SDMDevice* device, std::uint16_t option);
int ResetLinkStatusCounters(SDMDevice* device);
LinkStatusEntry* ResetCurrentLinkStatus(SDMDevice* device);

void AddUserDataForLinkStatus(const char* name, const char* value);
int GetLinkStatusUserConfig(const char* name, char* value);
void PrintUserDataForLinkStatus(void);
void PrintLinkStatHeader(void);
void PrintFCoELinkStatHeader(void);
void PrintLinkStatusResult(SDMDevice* device, LinkStatusEntry* list);
void PrintFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list);
void SaveLinkStatusToLogFile(LinkStatusEntry* list, std::FILE* file);
void SaveFCoELinkStatusToLogFile(LinkStatusEntry* list, std::FILE* file);
int StartGetLinkStatus(SDMDevice* device);
void CreateThreadForLinkStatus(SDMDevice* device);

}  // extern "C"

namespace zvmonitor {
// Puts the link status settings back to their start values (tests).
void reset_link_stat_table();

// The two statistics reads of the collection: the port's own counters and a
// remote port's. The driver interface's calls unless a fuzz target or a
// benchmark puts its own in place.
struct LinkStatistics {
  SDMGT_STATUS (*port)(std::int32_t device, std::uint16_t port, STATISTICS* statistics);
  SDMGT_STATUS (*remote)(std::int32_t device, std::uint16_t port, DESTINATIONADDRESS* remote, STATISTICS* statistics);
};
// Installs the reads (null puts the driver interface's back); returns the
// previous.
LinkStatistics set_link_statistics(const LinkStatistics* reads);
}  // namespace zvmonitor
