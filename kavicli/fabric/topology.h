#pragma once
// The engine's fabric views built from the fabric picture of every adapter
// (g_topoArray), and the commands on switches found there: reading and
// showing a switch's attributes, changing its address and admin password.
#include <cstdint>

#include "core/fabrictopo.h"
#include "fabric/switch_ops.h"

extern "C" {

// The switch command record of the command line: the login and the new
// address and password settings of a Fibre Channel switch, read by the
// switch operations.
typedef struct SwitchCommandInfo {
  // The switch address; the new one for an address change.
  char IPAddress[256];
  char NetMask[256];
  char Gateway[256];
  char UserName[16];
  char Password[21];
  // Filled from the switch's attributes before an address change.
  std::uint8_t SwitchWWN[8];
  // The login of a password change.
  char PwdUserName[16];
  char CurrentPassword[21];
  char NewPassword[21];
  // The address before an address change.
  char PrevIPAddress[256];
} SwitchCommandInfo;

// SwitchInfo with the domain ID widened, and why a read failed.
typedef struct SwitchInfoResult {
  char Model[256];
  std::uint8_t Name[8];
  std::uint32_t SwitchState;
  std::uint32_t DomainID;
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
  std::int32_t Status;
  char Message[392];
} SwitchInfoResult;

// Every element of every adapter (switches, hubs and bridges once each),
// and the switches, hubs and bridges alone. The nodes are copies that share
// their sub-records with g_topoArray: free the views before the next
// fabric refresh.
extern InterConnectElement* g_ptrIEList;
extern InterConnectElement* g_ptrIESwitchList;
extern InterConnectElement** g_ptrTopologyList;
extern SwitchInfoResult* g_ptrSwitchGetAttributesResult;

void CopyHostTopology(void);
void BuildHostTopology(InterConnectElement** listCell);
InterConnectElement* AddElementToInterConnectElementList(const InterConnectElement* element);
void BuildSwitchOnlyTopology(void);
InterConnectElement* AddSwitchElementToInterConnectSwitchList(const InterConnectElement* element);
InterConnectElement* FindElementInInterConnectElementList(const InterConnectElement* element,
                                                          InterConnectElement* list);
int GetNumberOfConnectSwitch(void);
// 0 with the IP address of the element's first management address in
// ipText (256 characters), else 1.
int GetSwitchIP(const InterConnectElement* element, char* ipText);
void FreeInterConnectElementList(void);
void FreeInterConnectElementSwitchList(void);
void CleanupTopology(void);
void CleanupTopologyList(InterConnectElement** listCell);

// The address of g_ptrSwitchGetAttributesResult, filled from the switch the
// command names (its result is the caller's to free).
SwitchInfoResult** GetSwitchAttributes(void* unused, const SwitchCommandInfo* command);
// The switch's information, or null after reporting why; the caller frees it.
SwitchInfoResult* QuerySwitchInfo(const char* ipText, const char* user, const char* password);
// 531 when nothing could be read, else 0.
int DisplaySwitchInformation(const char* ipText, const char* user, const char* password);
int XML_DisplaySwitchInformation(const char* ipText, const char* user, const char* password, int wrap);
// 0 when the switch took the new address, 532 when not.
int SetSwitchIPAddress(const SwitchCommandInfo* command);
int SwitchChangeUserPassword(const SwitchCommandInfo* command);
// The long attribute listing of the switch the command names; a zeroed
// SwitchInfo the caller frees, or null without memory.
SwitchInfo* RetrieveSwitchAttributes(void* unused, const SwitchCommandInfo* command);
int DisplaySwitchAttributes(const char* ipText, const char* user, const char* password);

// Elements the connected-switch listing leaves out, by name.
typedef struct LocalElementEntry {
  char Tag[8];
  std::uint8_t Name[8];
  char SerialNumber[64];
  std::uint8_t Domain;
  std::uint8_t Value;
  struct LocalElementEntry* next;
} LocalElementEntry;
extern LocalElementEntry* g_interConnectElementList;

// The switches, hubs and bridges of one list cell, numbered, with their
// addresses; each with an address is logged into.
void GetConnectedSwitch(InterConnectElement** listCell);
void DisplayConnectedSwitch(void);
int InsertInterConnectElementToLocalList(const char* tagText, const std::uint8_t* wwn, std::uint8_t value);
// The 0-based position of the removed entry, or -1.
int DeleteEntryFromInterConnectElementLocalList(const char* tagText, const std::uint8_t* wwn);
LocalElementEntry* FindEntryFromInterConnectElementLocalList(const InterConnectElement* element);
void FreeInterConnectElementLocalList(void);

// The host topology command: refreshes the fabric picture and prints every
// element (XML when XML output is on); the refresh's result, 136 (refused,
// said) when topology scanning is off.
int ShowHostTopology(int unused);

}  // extern "C"
