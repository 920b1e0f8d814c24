#pragma once
// The engine's operations on one Fibre Channel switch: each connects over IP
// through the switch library, does one piece of work and disconnects,
// answering the engine's switch result codes. The IP-address change goes in
// band instead, through an adapter attached to the switch.
#include <ctime>  // hbaapi.h uses struct tm without including it
#include <hbaapi.h>

#include <cstdint>

#include "zsw_api.h"

extern "C" {

// The login every operation connects with. The password is wiped by the
// callers once the operation is done.
typedef struct SwitchLoginInfo {
  char IPAddress[256];
  char UserName[16];
  char Password[21];
} SwitchLoginInfo;

// What SwitchGetAttributes gathers from the switch's attributes,
// configuration, network settings and zone merge mode.
typedef struct SwitchInfo {
  char Model[256];
  std::uint8_t Name[8];
  std::uint32_t SwitchState;
  std::uint8_t DomainID;
  char IPAddress[256];
  std::uint8_t ManagementID[3];
  char FirmwareImageVersion[256];
  char MacAddress[256];
  char SerialNo[256];
  std::uint32_t PrincipalSwitch;
  std::uint32_t FirmwareImageCode;
  char PendingImageVersion[256];
  std::uint32_t PortCount;
  std::uint32_t AsicCount;
  std::uint32_t ChassisCount;
  std::uint32_t BladeCount;
  std::uint32_t SwitchStatus;
  std::uint32_t LastReset;
  char SymbolicName[256];
  std::uint32_t DomainIDLocked;
  std::uint32_t RATimeout;
  std::uint32_t RTTimeout;
  std::uint32_t EDTimeout;
  std::uint32_t FSTimeout;
  std::uint32_t DSTimeout;
  std::uint8_t PriPriority;
  std::uint32_t BroadcastEnable;
  std::uint32_t MFSHardEnable;
  std::uint32_t FDMIEnable;
  char NetworkMask[256];
  char GatewayAddress[256];
  std::uint32_t NetworkDiscovery;
  std::uint32_t ARPTimeout;
  std::uint32_t SecurityMode;
  std::uint32_t ZoneMergeMode;
} SwitchInfo;

// Result codes of the switch operations.
enum SwitchResult {
  SWITCH_OK = 0,
  SWITCH_CONNECT_FAILED = 1,
  SWITCH_NO_INFORMATION = 2,
  SWITCH_FIRMWARE_LOAD_FAILED = 3,
  SWITCH_RESET_FAILED = 5,
  SWITCH_INVALID_IPADDRESS = 6,  // also an address text the in-band change refuses
  SWITCH_CONNECTION_LOST = 14,
  SWITCH_ADD_USER_FAILED = 15,
  SWITCH_CHANGE_PASSWORD_FAILED = 16,
  SWITCH_ADAPTER_NAME_FAILED = 17,
  SWITCH_ADAPTER_OPEN_FAILED = 18,
  SWITCH_PORT_ATTRIBUTES_FAILED = 19,
  SWITCH_NO_MEMORY = 20,
  SWITCH_REQUEST_REJECTED = 21,
  SWITCH_PASS_THROUGH_FAILED = 22,
  SWITCH_CONFIG_READ_FAILED = 23,
  SWITCH_CONFIG_WRITE_FAILED = 24,
  SWITCH_NOT_ATTACHED = 25,
  SWITCH_LSDB_READ_FAILED = 26,
  SWITCH_DUPLICATE_DOMAIN_ID = 27,
};

// The engine's beacon states.
enum { SWITCH_BEACON_OFF = 0, SWITCH_BEACON_ON = 1, SWITCH_BEACON_UNDETERMINED = 100 };

int SwitchGetAttributes(SwitchLoginInfo login, SwitchInfo* info);
int SwitchSetIPAddress(const std::uint8_t* switchName, const char* ipAddress, const char* subnetMask,
                       const char* gateway);
int CommitSwitchConfiguration(HBA_HANDLE handle);
int SwitchChangePassword(SwitchLoginInfo login, const char* userName, const char* oldPassword,
                         const char* newPassword);
int SwitchAddNewUser(SwitchLoginInfo login, ZSW_NEW_USER_INFO_T newUser);
int SwitchSetSymbolicName(SwitchLoginInfo login, const char* symbolicName);
int SwitchSetDomainID(SwitchLoginInfo login, std::uint8_t domainId);
int SwitchVerifyDomainID(SwitchLoginInfo login, std::uint8_t domainId);
int LoadFirmwareImage(SwitchLoginInfo login, int imageSize, const std::uint8_t* image,
                      ZSW_FIRMWARELOAD_CALLBACK_T callback, std::uint32_t options);
// The switch library's results unchanged.
int SwitchGetBeacon(SwitchLoginInfo* login, std::uint32_t* status);
int SwitchSetBeacon(SwitchLoginInfo* login, ZSW_BEACON_STATUS_T status);
// Library beacon status to engine state and back.
int MapBeaconState(std::uint32_t status);
ZSW_BEACON_STATUS_T MapSwitchBeaconState(int state);

}  // extern "C"
