#pragma once
// The entry of every Fibre Channel and converged flash update of the engine:
// the pending user request (an image file and a region), the update class of
// a port's chip, the port through which a multi-port adapter is flashed, and
// the dispatch of one port or of every port to the flow of its chip family.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

// One pending request, reached through g_ptrOptionROMRequest (declared with
// the command line's request state). Its layout is kept as the menus and
// the converged flows read it.
struct __attribute__((packed)) OptionROMRequest {
  std::int32_t adapterNo;
  std::int32_t Region;
  char optROMFile[256];
  std::int32_t iFileSize;
  std::uint8_t ActivateFw;
  std::uint8_t acReserved[63];
  std::int32_t iReserved;
};
typedef struct OptionROMRequest OptionROMUserRequest;
static_assert(sizeof(OptionROMRequest) == 336);
static_assert(offsetof(OptionROMRequest, Region) == 4);
static_assert(offsetof(OptionROMRequest, optROMFile) == 8);
static_assert(offsetof(OptionROMRequest, iFileSize) == 264);
static_assert(offsetof(OptionROMRequest, ActivateFw) == 268);
static_assert(offsetof(OptionROMRequest, iReserved) == 332);

// 0; 115 no memory; 1 or 13 from sizing the file; 30 or 31 too large; a path
// that does not fit optROMFile is refused with 1.
int addUserOptionROMRequest(const char* keyword, const char* value);
OptionROMUserRequest* getUserOptionROMReq(void);
void freeUserOptionROMReq(void);

int disableOptionROMCmdOnHBA(SDMDevice* device);
int doKXCCheckForOptionROM(SDMDevice* device);
int updateOptionROMSingleHBA(SDMDevice* device, const char* path, std::uint16_t* updated, int allPorts,
                             std::uint16_t disableReset);
int updateOptionROMAllHBAs(const char* path, int allPorts, std::uint16_t disableReset);
SDMDevice* FindSDMDeviceToUpdateFlash(SDMDevice* device);
int IsReallyTheSameDevice(SDMDevice* a, SDMDevice* b);
void GetPCIBusDevFuncNumbers(SDMDevice* device, int* bus, int* dev, int* function);
int UpdateFlashtoAdapterOtherPorts(SDMDevice* device, const char* path);

// The flows of the converged, Birch, Cedar and Dorrit families.
int CNAOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int CNAK7ORevA0ptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int CNABirchOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int CNACedarOptionROMRegionUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int ZMFGFlashRegionUpdate(SDMDevice* device, const char* path, std::uint32_t region);
int DorritFlashUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int DorritOnlineFlashUpdate(SDMDevice* device, const char* path, std::uint16_t disableReset);
int GetAdapterRunningFirmwareRegion(SDMDevice* device, std::uint32_t* region);
int GetAdapterFlashActiveRegionInfo(SDMDevice* device, std::uint32_t region, std::uint8_t* active,
                                    std::uint16_t* generation);
int CheckFlashUpdateCapabilities(SDMDevice* device, std::uint32_t* caps);

}  // extern "C"

namespace zv::optrom {

// Status values of the flash commands.
inline constexpr int kFileOpen = 1;
inline constexpr int kNoAdapter = 8;
inline constexpr int kUnknownAdapter = 9;
inline constexpr int kNothingToDo = 16;
inline constexpr int kNotSupported = 19;
inline constexpr int kUnsupportedAdapter = 20;
inline constexpr int kNotOnThisOs = 21;
inline constexpr int kUpdateFailed = 34;
inline constexpr int kNoMemory = 115;
inline constexpr int kDisabledDriver = 120;
inline constexpr int kRebootNeeded = 201;
inline constexpr int kVirtualPort = 286;

// Region codes of the requests.
inline constexpr std::int32_t kRegionWhole = 0xFF;
inline constexpr std::int32_t kRegionFirmware = 0x01;
inline constexpr std::int32_t kRegionBoot = 0x07;
inline constexpr std::int32_t kRegionBootFirmware = 0x05;
inline constexpr std::int32_t kRegionFirmwareExp = 0x12;

// The pending request's region, or fallback when none was recorded.
std::int32_t request_region(std::int32_t fallback);

// The refusal text and status a flow of this class gives for an update type
// other than 1 and 3; allHbas selects R3's all-adapters form.
struct Refusal {
  int status;
  const char* text;
};
Refusal refusal_for(int updateClass, int updateType, bool allHbas);

}  // namespace zv::optrom
