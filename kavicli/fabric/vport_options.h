#pragma once
// What the virtual port commands share before the driver is asked: the
// options record of the last parsed command, the names of a new virtual port
// derived from its physical port's name, the pool of candidate name bytes
// for a batch, and the number of virtual ports a physical port can take.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

#define ZV_VPORT_CMD_LIST 0
#define ZV_VPORT_CMD_CREATE 1
#define ZV_VPORT_CMD_DELETE 2
#define ZV_VPORT_CMD_QOS_LIST 3
#define ZV_VPORT_CMD_BIND 4
#define ZV_VPORT_CMD_UNBIND 5
#define ZV_VPORT_CMD_NAME 6
#define ZV_VPORT_POOL_SIZE 126

// Status codes of the virtual port options.
enum {
  VPORT_STATUS_NO_DEVICE = 8,
  VPORT_STATUS_NO_MEMORY = 115,
  VPORT_STATUS_BAD_NAME = 282,
  VPORT_STATUS_RESERVED_BYTE = 287,
  VPORT_STATUS_NAME_TAKEN = 293,
};

typedef struct UserVPortOption {
  // 0 automatic (create) or all virtual ports; 1 one port or a given byte.
  std::int32_t iGenType;
  std::int32_t CmdType;
  // The fabric of a bind or unbind, 0 to 127.
  std::int32_t VFNumber;
  std::uint8_t NameByte;
  std::uint8_t WWNN[8];
  std::uint8_t WWPN[8];
} UserVPortOption;

// Null until a virtual port command has been parsed.
extern UserVPortOption* g_UserVPortOption;
// -1 marks a free entry, a used one holds a name byte (4 to 255).
extern std::int32_t g_VPortWWNs[ZV_VPORT_POOL_SIZE];
extern std::int32_t g_MaxNoVPorts;

int ParseVportParameters(int cmdType, const char* text);
// Bind and unbind only: the port name, then the fabric number.
int ParseVportParametersEx(int cmdType, const char* name, const char* fabric);
int AddUserVPortParameters(int cmdType, int genType, const std::uint8_t* bytes);
void FreeUserVportOptions(void);

// 0, 8 for no device (out zeroed) or 293 (out holds the refused name).
int GenerateVPortWWN(const SDMDevice* physical, std::uint8_t* out, int wantPortName);
int isUniqueVirtualPortWWPN(const std::uint8_t* wwpn);

void initVPortWWNArray(void);
std::int32_t* GetVPortWWNArray(void);
int GetNumberOfVPortWWN(void);
int isUniqueValInArray(int index, int value, int count);
int updateVPortWWNArray(int index, int value);
// count, or 293 when no free byte is left for an entry (the entries before
// it are filled).
int populateVPortWWNArray(const std::uint8_t* physicalName, int count);

int GetMaxSupportedNoVports(void);
int SetMaxSupportedNoVports(int n);
int SetMaxSupportedVPortsByDriver(const SDMDevice* device, const char* driverVersion);
int GetMaxVports(const SDMDevice* device);
int GetNumberOfAvailableVports(const SDMDevice* device);

}  // extern "C"
