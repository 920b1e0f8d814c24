#pragma once
// Target id allocation for automatic binding: the ids already taken on a port
// during one run (g_UsedTargetIDList), the order in which free ids are handed
// out (lowest first, 0 to 254), and the automatic binding of one port or of
// every port.
#include <cstdint>

struct SDMDevice;
struct SDMTarget;

extern "C" {

typedef struct UsedTargetID {
  std::int32_t id;
  struct UsedTargetID* next;
} UsedTargetID;

extern UsedTargetID* g_UsedTargetIDList;

// 0, 8, 110, 111 (no free id), 114, 115, 119, 126 or the save's result.
int AutoConfigureTargetPersistentBinding(SDMDevice* device);
int AutoConfigureTargetPersistentBindingAllHBAs(void);
int AddDevicesToHBABindingList(SDMDevice* device, int byNames);
// The next free id up to limit, or -1 when every one is taken.
int GetAvailableIDFromTargetItemList(int unused, int limit);
int GenRandomTargetID(int limit);
int isUniqueTargetID(int id);
int AddIDToUsedIDList(int id);
int AddIDFromTargetItemList(void);
void FreeUsedTargetIDList(void);
void PrintUsedTargetIDList(void);
int AddIDFromFOPortSumary(void);
int FindNextAvailableIDFromFOPortSumary(void);
int isUniqueID(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* unused, int id);
// names: node name then port name, 16 bytes.
int SearchTargetIDInPersistentDeviceList(const std::uint8_t* names, int id);
int GetTargetIdFromFOPortSummaryPerAdapter(SDMDevice* device, SDMTarget* target, std::uint16_t* targetId);

}  // extern "C"

namespace zvtargets {

// The highest id automatic binding hands out.
inline constexpr int kHighestAutoId = 254;

}  // namespace zvtargets
