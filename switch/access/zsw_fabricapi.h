#pragma once
// Public records and entry points of the fabric services: what adapters have
// registered with the fabric's management server, the fabric's switches and
// ports, and the connections that reach other switches of the fabric.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_portapi.h"

#pragma pack(push, 1)
typedef struct zsw_fdmi_hba_entry_s {
  ZSW_WWN_T HBAIdentifier;
  ZSW_WWN_T NodeName;
  ZSW_STRING_T Manufacturer;
  ZSW_STRING_T SerialNumber;
  ZSW_STRING_T Model;
  ZSW_STRING_T ModelDescription;
  ZSW_STRING_T HardwareVersion;
  ZSW_STRING_T DriverVersion;
  ZSW_STRING_T OptionRomVersion;
  ZSW_STRING_T FirmwareVersion;
  ZSW_STRING_T OSName;
  std::uint32_t MaximumCTPayload;
  std::uint32_t PortCount;
} ZSW_FDMI_HBA_ENTRY_T;

typedef struct zsw_fdmi_port_entry_s {
  ZSW_WWN_T PortName;
  ZSW_FC4BITMAP_T Fc4Types;
  ZSW_LINKSPEED_T SupportedSpeeds[16];
  ZSW_LINKSPEED_T CurrentSpeed;
  std::uint32_t MaximumFrameSize;
  ZSW_STRING_T OSDeviceName;
  ZSW_STRING_T HostName;
} ZSW_FDMI_PORT_ENTRY_T;

typedef struct zsw_fcs_switch_s {
  ZSW_WWN_T Name;
  ZSW_DOMAINID_T DomainID;
  ZSW_FCADDR_T ManagementID;
  ZSW_WWN_T FabricName;
  ZSW_STRING_T LogicalName;
  ZSW_STRING_T MgmtAddress;
} ZSW_FCS_SWITCH_T;

typedef struct zsw_fcs_port_s {
  ZSW_WWN_T PortName;
  ZSW_PORTTYPE_T Type;
  ZSW_MEDIATYPE_T TxType;
  ZSW_TRANSCEIVERTYPE_T ModuleType;
  std::int32_t PortNo;
  ZSW_PORTSTATE_T State;
  ZSW_FCADDR_T PortID;
} ZSW_FCS_PORT_T;

typedef struct zsw_fcs_attached_node_s {
  std::int32_t PortNo;
  ZSW_FCADDR_T PortID;
  ZSW_WWN_T NodeName;
  ZSW_WWN_T PortName;
  ZSW_STRING_T MgmtAddress;
} ZSW_FCS_ATTACHED_NODE_T;

typedef struct zsw_uns_record_s {
  ZSW_WWN_T SwitchName;
  std::int32_t SwitchPort;
  ZSW_FCADDR_T PortId;
  ZSW_WWN_T PortName;
  ZSW_WWN_T NodeName;
  std::uint32_t ClassOfService;
  ZSW_STRING_T IPAddress;
  std::uint8_t InitialProcessAssoc[8];
  ZSW_FC4BITMAP_T Fc4Types;
  ZSW_STRING_T SymbolicPortName;
  ZSW_STRING_T SymbolicNodeName;
  ZSW_PORTTYPE_T PortType;
} ZSW_UNS_RECORD_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_FDMI_HBA_ENTRY_T) == 2328 && offsetof(ZSW_FDMI_HBA_ENTRY_T, MaximumCTPayload) == 2320);
static_assert(sizeof(ZSW_FDMI_PORT_ENTRY_T) == 624 && offsetof(ZSW_FDMI_PORT_ENTRY_T, OSDeviceName) == 112);
static_assert(sizeof(ZSW_FCS_SWITCH_T) == 532 && offsetof(ZSW_FCS_SWITCH_T, LogicalName) == 20);
static_assert(sizeof(ZSW_FCS_PORT_T) == 31 && offsetof(ZSW_FCS_PORT_T, PortID) == 28);
static_assert(sizeof(ZSW_FCS_ATTACHED_NODE_T) == 279 && offsetof(ZSW_FCS_ATTACHED_NODE_T, MgmtAddress) == 23);
static_assert(sizeof(ZSW_UNS_RECORD_T) == 847 && offsetof(ZSW_UNS_RECORD_T, IPAddress) == 35 &&
              offsetof(ZSW_UNS_RECORD_T, SymbolicNodeName) == 587);

extern "C" {
// Another switch of the fabric through a connected one (the gateway handle);
// the handle is closed with zsw_Disconnect like any other.
ZV_EXPORT ZSW_RESULT_T zsw_FabricConnect(ZSW_SWITCH_HANDLE_T hGateway, const std::uint8_t* targetWWN,
                                         const char* userName, const char* password, ZSW_SWITCH_HANDLE_T* phSwitch);

// Arrays are released with zsw_libFreeMemory.
ZV_EXPORT ZSW_RESULT_T zsw_fdmiGetHBAEntries(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* pCount,
                                             ZSW_FDMI_HBA_ENTRY_T** ppEntries);
ZV_EXPORT ZSW_RESULT_T zsw_fdmiGetHBAEntry(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* hbaIdentifier,
                                           ZSW_FDMI_HBA_ENTRY_T* pEntry);
ZV_EXPORT ZSW_RESULT_T zsw_fdmiGetHBAPortEntries(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* hbaIdentifier,
                                                 std::uint32_t* pCount, ZSW_FDMI_PORT_ENTRY_T** ppEntries);
ZV_EXPORT ZSW_RESULT_T zsw_fdmiGetHBAPortEntry(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* portWWN,
                                               ZSW_FDMI_PORT_ENTRY_T* pEntry);

ZV_EXPORT ZSW_RESULT_T zsw_fcsGetFabricName(ZSW_SWITCH_HANDLE_T hSwitch, std::uint8_t* pFabricName);
ZV_EXPORT ZSW_RESULT_T zsw_fcsGetSwitchList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_FCS_SWITCH_T** ppSwitches);
// Ports of the switch named by its WWN, and what is attached to one switch
// port (named by the port's WWN); other switches are read in band.
ZV_EXPORT ZSW_RESULT_T zsw_fcsGetPortList(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* switchWWN, int* pCount,
                                          ZSW_FCS_PORT_T** ppPorts);
ZV_EXPORT ZSW_RESULT_T zsw_fcsGetPortTopology(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* portWWN, int* pCount,
                                              ZSW_FCS_ATTACHED_NODE_T** ppNodes);

// Devices logged in to the connected switch's name server, or to every
// switch of the fabric.
ZV_EXPORT ZSW_RESULT_T zsw_unsGetSwitchNameserverData(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                      ZSW_UNS_RECORD_T** ppRecords);
ZV_EXPORT ZSW_RESULT_T zsw_unsGetFabricNameserverData(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                      ZSW_UNS_RECORD_T** ppRecords);
}
