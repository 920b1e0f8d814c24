#pragma once
// What the core uses of the Fibre Channel adapter and device model: the core
// device list and the failover queries.
// TODO(pending): the device model replaces these stand-ins with its own
// records and calls; the core reads only the fields named here.
#include <cstdint>

extern "C" {

typedef struct SDMDevice {
  std::int32_t DeviceNumber;
  std::uint32_t DeviceHandle;
  struct {
    std::uint8_t WWN[8];
  } DeviceNodeProperty;
  struct {
    std::uint8_t WWN[8];
  } DevicePortProperty;
  struct SDMDevice* next;
} SDMDevice;

typedef struct SDMDeviceList {
  std::int32_t count;
  SDMDevice* head;
  SDMDevice* tail;
} SDMDeviceList;

#pragma pack(push, 1)
typedef struct FODRIVERVERSION {
  std::uint8_t Version;
  std::uint8_t Revision;
  std::uint8_t Subrevision;
  std::uint8_t Reserved1;
  char VersionStr[32];
  std::uint16_t Reserved2[32];
} FODRIVERVERSION;
#pragma pack(pop)
static_assert(sizeof(FODRIVERVERSION) == 100, "failover driver version block");

SDMDeviceList* GetDeviceList(void);
std::uint32_t ISDFoGetFoCapability(std::uint32_t handle, std::uint32_t* capability);
std::uint32_t ISDFoGetApiVersion(char* buffer, std::uint32_t size);
std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t handle, FODRIVERVERSION* version);

}  // extern "C"
