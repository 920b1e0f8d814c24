#pragma once
// The target beacon: the list of chosen targets (shared with the per-target
// link speed settings), its options, and the run that sends each flagged
// target an INQUIRY pass after pass while a spinner turns.
#include <cstddef>
#include <cstdint>

#include "diag/monitor/settings.h"

struct SDMDevice;
struct SDMTarget;

extern "C" {

// One chosen target. Process-wide records, never written out: natural
// layout. The command line's request state knows the tag only.
typedef struct BeaconTarget {
  std::uint16_t EntryNumber;
  std::uint8_t HbaPortWWN[8];
  std::uint8_t HbaNodeWWN[8];
  std::uint8_t HbaPortID[3];
  std::uint8_t TargetNodeWWN[8];
  std::uint8_t TargetPortWWN[8];  // the key; zero when keyed by port ID
  std::uint8_t TargetPortID[3];
  std::uint32_t LinkSpeed;        // the request read as hexadecimal
  char Request[52];               // at most 7 characters kept
  std::int32_t KeyIsPortID;
  struct BeaconTarget* next;
} BeaconTargetEntry;

extern BeaconTargetEntry* g_BeaconTargetList;

extern UserStatParamEntry UserTargetBeaconTable[3];
extern std::int32_t LEDCounter;
extern char BeaconStatusIndicator[3];
extern std::int32_t g_bFlashBeaconDone;

// ---- the list

// 0, or 115 when memory runs out (the list unchanged). key is 8 bytes, or 3
// when keyIsPortId is non-zero.
int AddTargetToBeaconTargetList(SDMDevice* device, const std::uint8_t* key, const char* request,
                                std::uint16_t entryNumber, int keyIsPortId);
BeaconTargetEntry* FindTargetInBeaconList(SDMDevice* device, const std::uint8_t* targetWwpn);
BeaconTargetEntry* FindDeviceInFlashDeviceBeaconList(const std::uint8_t* targetWwpn);
// With a port, the entry must also carry the port's names and port ID.
void UpdateEntryInBeaconTargetList(SDMDevice* device, const std::uint8_t* targetWwpn, const char* request);
void DeleteBeaconEntryInBeaconTargetList(const std::uint8_t* targetWwpn);
void FreeBeaconTargetList(void);
int CountTargetInBeaconList(void);

// ---- the options: FlashCount (FC), SetRate (SR), LogFile (LF)

void AddUserDataForTargetBeacon(const char* nameOrAlias, const char* value);
// The value read as a decimal number, copied to buffer; -1 when no option
// matches.
int GetTargetBeaconUserConfig(const char* nameOrAlias, char* buffer);
int ValidateTargetBeaconParamName(const char* text);
// 0, or 244 with the reason in message.
int ValidateTargetBeaconParamValue(int index, std::uint32_t value, char* message, int size);
void PrintUserDataForTargetBeacon(void);

// ---- control and run

// 0, 8 no port, 119 no targets, 240 no listed target on the port.
int UpdateTargetBeaconControlFlag(SDMDevice* device);
// The run's result: 0; 1 the log file could not be opened, 4 not closed;
// 245 a pass could not reach a listed target; 8 no port.
int StartQueryTargetBeacon(SDMDevice* device);
void CreateThreadForTargetBeacon(SDMDevice* device);
// One INQUIRY to each listed target; the status of the last command.
int FlashTargetLED(SDMDevice* device);
int StartResetTargetBeacon(SDMDevice* device);
int SetTargetBeaconOn(SDMDevice* device);
int QueryTargetBeaconStatus(SDMDevice* device, SDMTarget* target);
int DisplayTargetBeaconingSpecificHBA(SDMDevice* device);
void UpdateBeaconLED(std::int32_t indicator);
void PrintTargetBeaconHeader(void);
void PrintTargetBeaconResult(SDMDevice* device);
void PrintTargetBeaconActiveResult(int status);
void PrintTargetInBeaconList(SDMDevice* device);
int ResetTargetBeaconInfo(void);

}  // extern "C"

namespace zvtargets {

// The log file name a LogFile value gives: "x" -> "x.csv", "x.CSV" kept,
// "x.log" -> "x.logcsv", by the extension of the file's own name ("a.b/c"
// -> "a.b/c.csv"). False when the result would not fit in size.
bool beacon_log_name(const char* word, char* out, std::size_t size);

// Passes a FlashCount word asks for; 0 means until Enter.
int beacon_passes(const char* request);

// What a beacon run answers when a pass failed to reach a listed target.
inline constexpr int kTargetBeaconFailed = 245;

// Runs the beacon on the worker thread and waits for it: the run's result,
// or 115 when no worker could be started.
int run_target_beacon(SDMDevice* device);

}  // namespace zvtargets
