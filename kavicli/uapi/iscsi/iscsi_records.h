#pragma once
// The records the unified API's iSCSI operations exchange with the host.
// The device-API mirrors keep the layout of the iSCSI device library's
// records so they are copied as they are; the parameter records are the
// unified API's own. All are packed, so both lanes see the same bytes.
#include <cstddef>
#include <cstdint>

#include "uapi/ipv6addr.h"

extern "C" {

#pragma pack(push, 1)

// The chip identity of a port, as the device API fills it.
typedef struct ZUAPI_CHIPINFO {
  std::uint16_t VendorID;
  std::uint16_t DeviceID;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  char BoardType[64];
  char BoardName[64];
  std::uint16_t ChipVersion;
  std::uint16_t boardId;
  std::uint8_t ChipModel[6];
  std::uint8_t ipSecConfig[2];
  std::uint8_t Reserved[34];
} ZUAPI_CHIPINFO;

// The driver's description of itself.
typedef struct ZUAPI_DRIVERINFO {
  char Version[128];
  std::uint16_t Word128, Word130, Word132, Word134;
  std::uint32_t Long136, Long140;
  std::uint16_t Word144, Word146;
  std::uint32_t Long148, Long152, Long156, Long160, Long164;
  std::uint32_t LibraryMode;
  std::uint8_t Reserved[28];
} ZUAPI_DRIVERINFO;

typedef struct ZUAPI_NODEINFOISCSI {
  ZUAPI_ISCSIIPADDR IPAddr;
  std::uint8_t iSCSIName[256];
  std::uint8_t Alias[32];
  std::uint16_t PortalCount;
  std::uint8_t Reserved[10];
} ZUAPI_NODEINFOISCSI;

// The node properties of a port; BoardPortNum is the port's place on its
// board (0-based).
typedef struct ZUAPI_HBAISCSINODE {
  char DeviceName[128];
  std::uint16_t PortNumber;
  std::uint16_t BoardPortNum;
  std::uint16_t PhysPortCount;
  std::uint16_t PCIFunction;
  std::uint16_t NumIscsiPciFuncs;
  ZUAPI_NODEINFOISCSI NodeInfoISCSI;
  char DevicePath[32];
  char PCI_ID[32];
  std::uint8_t Reserved[8];
} ZUAPI_HBAISCSINODE;

// The address a target session currently uses.
typedef struct ZUAPI_QUERY_DEVICE_CURRENT_IP {
  ZUAPI_ISCSIIPADDR Addr;
  std::uint32_t Flags;
  std::uint32_t DeviceState;
  std::uint8_t Reserved[4];
} ZUAPI_QUERY_DEVICE_CURRENT_IP;

// A target entry of a port's device database; DeviceInfo keeps the
// session settings' bytes as the device API lays them out.
typedef struct ZUAPI_DEVICEENTRYISCSI {
  std::uint16_t Options;
  std::uint16_t exeCount;
  std::uint16_t TargetSessID;
  std::uint8_t InitiatorSessID[6];
  std::uint8_t Reserved0[63];
  std::uint8_t SetDDBRAMOnlyFlag;
  std::uint8_t DeviceInfo[84];
  ZUAPI_NODEINFOISCSI EntryInfo;
  std::uint32_t TargetID;
  std::uint32_t DeviceState;
  std::uint32_t ReservedFlags;
  std::uint32_t NextValid;
  std::uint16_t DDBLink;
  std::uint16_t CHAPTableIndex;
  std::uint16_t MaxTxDataSegmentLen;
  std::uint16_t TargetPortalGroupID;
  std::uint16_t MaxSegmentSize;
  std::uint16_t LocalTCPPort;
  ZUAPI_ISCSIIPADDR IPv6AddrLocal;
} ZUAPI_DEVICEENTRYISCSI;

// The portal properties of a port, as the device API fills them.
typedef struct ZUAPI_HBAISCSIPORTAL {
  ZUAPI_ISCSIIPADDR IPAddr;
  char SerialNumber[48];
  std::uint8_t MacAddr[6];
  char Manufacturer[128];
  char Model[128];
  char DriverVersion[128];
  char FWVersion[128];
  char OptRomVersion[128];
  std::uint16_t State;
  std::uint16_t Type;
  std::uint16_t DiscTargetCount;
  std::uint32_t DriverAttr;
  std::uint32_t FWAttr;
  char iscsiVersion[4];
  std::uint16_t dhcpState;
  std::uint16_t linkStatus;
  std::uint16_t flowControlDuplexLinkSpeed;
  std::uint8_t Reserved[12];
} ZUAPI_HBAISCSIPORTAL;

// The stored DCBX configuration of a port.
typedef struct ZUAPI_ISCSI_DCBX_PORT_CONFIG {
  std::uint8_t IsDCBXEnabled;
  std::uint8_t IsWilling;
  std::uint8_t IsIEEEDCBXEnabled;
  std::uint8_t ETSConfigWilling;
  std::uint8_t PFCConfigWilling;
  std::uint8_t MakeRecommendation;
  std::uint8_t Reserved1[2];
  std::uint32_t Port_Pause_Type;
  std::uint32_t SAN_Priority_CoS;
  std::uint32_t LAN_Bandwidth_Percentage;
  std::uint32_t SAN_Bandwidth_Percentage;
  std::uint8_t LAN_BW_to_SAN;
  std::uint8_t SAN_BW_to_LAN;
  std::uint8_t Reserved2[6];
  std::uint8_t GroupPercentages[8];
  std::uint32_t FCoE_Priority_CoS;
  std::uint32_t Reserved3;
  std::uint32_t PriorityTXMode;
  std::uint32_t CEEFCoEEnabledMask;
  std::uint32_t CEEPFCEnabledMask;
  std::uint32_t CEENumTCPFCs;
  std::uint32_t CEEiSCSIEnabledMask;
  std::uint32_t Reserved4;
  std::uint8_t IEEEPriorityTC[8];
  std::uint8_t IEEETCBandwidth[8];
  std::uint8_t IEEETCTSA[8];
  std::uint32_t IEEEFCoEEnabledMask;
  std::uint32_t IEEEPFCEnabledMask;
  std::uint32_t IEEENumTCPFCs;
  std::uint32_t IEEEiSCSIEnabledMask;
} ZUAPI_ISCSI_DCBX_PORT_CONFIG;

// The live DCBX control status of a port.
typedef struct ZUAPI_ISCSI_DCBX_CNTRL_PARAM {
  std::uint8_t Reserved1[8];
  std::uint8_t CtrlStatus1High[8];
  std::uint8_t CtrlStatus2High[8];
  std::uint8_t CtrlStatus1Mid[8];
  std::uint32_t DCBXOperationMode;
  std::uint32_t FCoEFIPMisMatch;
  std::uint32_t FCoEHasBandwidth;
  std::uint32_t DCBXPeerRLVDataValid;
  std::uint32_t DCBXEnabledInFW;
  std::uint32_t OperModeOfFIPApp;
  std::uint32_t OperModeOfFCoEApp;
  std::uint32_t OperModeOfPFCFeature;
  std::uint32_t OperModeOfPGFeature;
  std::uint8_t Reserved2[12];
} ZUAPI_ISCSI_DCBX_CNTRL_PARAM;

typedef struct ZUAPI_ISCSI_DCBX_APP_ENTRY {
  std::uint8_t AppProtoIndex;
  std::uint8_t UserPriority8021Q;
  std::uint16_t OUI_ID;
  std::uint16_t AppProtocolID;
  std::uint8_t SelectorField;
  std::uint8_t Reserved[9];
} ZUAPI_ISCSI_DCBX_APP_ENTRY;

typedef struct ZUAPI_ISCSI_DCBX_PRIORITY_ENTRY {
  std::uint8_t Priority;
  std::uint8_t GroupID;
  std::uint8_t EnablePFC;
  std::uint8_t StrictPriority;
  std::uint8_t Reserved[4];
} ZUAPI_ISCSI_DCBX_PRIORITY_ENTRY;

typedef struct ZUAPI_ISCSI_DCBX_GROUP_ENTRY {
  std::uint8_t GroupID;
  std::uint8_t Bandwidth;
  std::uint8_t PriorityBits;
  std::uint8_t SelectionAlg;
  std::uint8_t Reserved[4];
} ZUAPI_ISCSI_DCBX_GROUP_ENTRY;

typedef struct ZUAPI_ISCSI_DCBX_RAW_TLVS {
  std::uint8_t ReplyFlags[7];
  std::uint8_t ReplySelect;
  std::uint32_t ReplyByte;
  std::uint32_t ReplyDataLength;
  std::uint8_t ReplyLowFlags[7];
  std::uint8_t Reserved;
  std::uint8_t AllTLVData[256];
  std::uint8_t AppRawTLV[128];
  std::uint8_t PFCRawTLV[128];
  std::uint8_t PGRawTLV[128];
  std::uint32_t AllTLVLength;
  std::uint32_t AppRawLength;
  std::uint32_t PFCRawLength;
  std::uint32_t PGRawLength;
} ZUAPI_ISCSI_DCBX_RAW_TLVS;

// One copy of the TLVs (current, remote or local), decoded and raw.
typedef struct ZUAPI_ISCSI_DCBX_TLV_SET {
  ZUAPI_ISCSI_DCBX_PRIORITY_ENTRY Priorities[8];
  ZUAPI_ISCSI_DCBX_GROUP_ENTRY Groups[8];
  ZUAPI_ISCSI_DCBX_APP_ENTRY App[8];
  std::uint32_t NumPFC_TCs;
  std::uint32_t NumPG_TCs;
  std::uint32_t PFCTlvType;
  std::uint32_t PFCTlvLength;
  std::uint32_t PGTlvType;
  std::uint32_t PGTlvLength;
  std::uint32_t AppTlvType;
  std::uint32_t AppTlvLength;
  std::uint32_t AreTLVsValid;
  std::uint32_t Reserved1;
  std::uint8_t AppProtoCount;
  std::uint8_t Reserved2[7];
  ZUAPI_ISCSI_DCBX_RAW_TLVS RawTLVs;
  std::uint8_t Reserved3[24];
} ZUAPI_ISCSI_DCBX_TLV_SET;

typedef struct ZUAPI_ISCSI_DCBX_TLV_DATA {
  ZUAPI_ISCSI_DCBX_TLV_SET CurrentTLVs;
  ZUAPI_ISCSI_DCBX_TLV_SET RemoteTLVs;
  ZUAPI_ISCSI_DCBX_TLV_SET LocalTLVs;
  std::uint8_t AllRawTLVs[1024];
} ZUAPI_ISCSI_DCBX_TLV_DATA;

// The firmware mini-dump settings; only the first two words travel.
typedef struct ZUAPI_ISCSI_MINIDUMP_CONFIG {
  std::uint32_t MiniDumpSupportState;
  std::uint32_t CaptureMaskLevel;
  std::uint32_t Reserved[2];
} ZUAPI_ISCSI_MINIDUMP_CONFIG;

// The address settings of a port. ValidMask: on a get, the fields filled;
// on a set, the fields to apply (one bit per field in field order, 0x1 to
// 0x20000; only the low 32 bits count).
typedef struct ZUAPI_ISCSI_HBA_PARAMS {
  std::uint8_t EnableIPv4;
  std::uint8_t TCPDHCP;
  ZUAPI_ISCSIIPADDR IPAddress;
  ZUAPI_ISCSIIPADDR SubnetMask;
  ZUAPI_ISCSIIPADDR Gateway;
  std::uint8_t IPVLANEnable;
  std::uint32_t IPVLANUserPriority;
  std::uint32_t IPVLANID;
  std::uint8_t EnableIPv6;
  std::uint8_t IPv6LinkLocalAuto;
  ZUAPI_ISCSIIPADDR IPv6LinkLocalAddress;
  std::uint8_t IPv6RoutableAuto;
  ZUAPI_ISCSIIPADDR IPv6RoutableAddress0;
  ZUAPI_ISCSIIPADDR IPv6RoutableAddress1;
  ZUAPI_ISCSIIPADDR IPv6DefaultRouter;
  std::uint8_t IPv6VLANEnable;
  std::uint32_t IPv6VLANUserPriority;
  std::uint32_t IPv6VLANID;
  std::uint64_t ValidMask;
} ZUAPI_ISCSI_HBA_PARAMS;

// The login keys, TCP/IP options and firmware timers of a port. ValidMask
// bits 0x1 to 0x40000000 follow the fields after ACBSupported in order.
typedef struct ZUAPI_ISCSI_PORT_CONFIG {
  std::uint64_t ValidMask;
  std::uint8_t ACBSupported;
  std::uint8_t ForceNegotiateMainiSCSIKeys;
  std::uint8_t HeaderDigests;
  std::uint8_t DataDigests;
  std::uint8_t ImmediateData;
  std::uint8_t InitialR2T;
  std::uint8_t Snack;
  std::uint8_t DiscoveryLogout;
  std::uint8_t StrictLogin;
  std::uint32_t ErrorRecoveryLevel;
  std::uint32_t FirstBurstLen;
  std::uint32_t MaxBurstLen;
  std::uint32_t ExeThrottle;
  std::uint32_t KeepAliveTO;
  std::uint32_t MaxOutstandingR2T;
  std::uint8_t ZIOEnableMode;
  std::uint32_t ZINTO;
  std::uint8_t AFWSerlzTaskMngmt;
  std::uint8_t AFWDeviceTimeouts;
  std::uint8_t AFWAutoConnect;
  std::uint8_t LargeFrames;
  std::uint8_t AFWDelayedAck;
  std::uint8_t TCPNagle;
  std::uint8_t IPARPRedirect;
  std::uint8_t TCPTimeStamp;
  std::uint8_t IPv4TOSENABLE;
  std::uint8_t TCPWindowScaleEnable;
  std::uint32_t TaskMngmtTimeout;
  std::uint32_t TCPWindowScale;
  std::uint32_t IPv4TOS;
  std::uint32_t TCPMaxWindowSize;
  std::uint32_t IPv4TTL;
} ZUAPI_ISCSI_PORT_CONFIG;

// How the boot code boots from a port.
typedef struct ZUAPI_ISCSI_BIOS_BOOT_PARAMS {
  std::uint8_t BootMode;
  std::uint8_t BootEnableDisable;
  std::uint8_t PriTargetID;
  std::uint8_t PriLUN[8];
  std::uint8_t SecTargetID;
  std::uint8_t SecLUN[8];
  char BootVendorID[12];
  char BootAltClientID[12];
  std::uint32_t ValidMask;
} ZUAPI_ISCSI_BIOS_BOOT_PARAMS;

// One named counter of a port's statistics list.
typedef struct ZUAPI_ISCSI_STAT_ENTRY {
  char Name[256];
  std::uint64_t Value;
} ZUAPI_ISCSI_STAT_ENTRY;

#pragma pack(pop)

// A LUN and a target of a port's target table, as the command-line libraries
// keep them (natural alignment: they are read in place).
typedef struct ZUAPI_HBATgtLunEntry_t {
  std::uint16_t LunNum;
  char Vendor[9];
  char ProdID[17];
  char ProdRv[6];
  float LunSize;  // GB
  std::uint8_t WWULN[32];
  int WWULNSize;
} ZUAPI_HBATgtLunEntry_t;

typedef struct ZUAPI_HBATgtEntry_t {
  ZUAPI_DEVICEENTRYISCSI* dev;  // null: no target in this slot
  ZUAPI_QUERY_DEVICE_CURRENT_IP* CurrentIPInfo;
  std::uint32_t NumberOfLuns;
  ZUAPI_HBATgtLunEntry_t* LunTbl;
  int modified;
  int logout;
  int newTgtId;
  std::uint32_t ActionFlags;
} ZUAPI_HBATgtEntry_t;

}  // extern "C"

static_assert(sizeof(ZUAPI_CHIPINFO) == 182, "ZUAPI_CHIPINFO");
static_assert(offsetof(ZUAPI_CHIPINFO, BoardName) == 72, "ZUAPI_CHIPINFO.BoardName");
static_assert(offsetof(ZUAPI_CHIPINFO, ChipVersion) == 136, "ZUAPI_CHIPINFO.ChipVersion");
static_assert(sizeof(ZUAPI_DRIVERINFO) == 200, "ZUAPI_DRIVERINFO");
static_assert(sizeof(ZUAPI_NODEINFOISCSI) == 320, "ZUAPI_NODEINFOISCSI");
static_assert(sizeof(ZUAPI_HBAISCSINODE) == 530, "ZUAPI_HBAISCSINODE");
static_assert(offsetof(ZUAPI_HBAISCSINODE, BoardPortNum) == 130, "ZUAPI_HBAISCSINODE.BoardPortNum");
static_assert(offsetof(ZUAPI_HBAISCSINODE, PCIFunction) == 134, "ZUAPI_HBAISCSINODE.PCIFunction");
static_assert(sizeof(ZUAPI_QUERY_DEVICE_CURRENT_IP) == 32, "ZUAPI_QUERY_DEVICE_CURRENT_IP");
static_assert(sizeof(ZUAPI_DEVICEENTRYISCSI) == 528, "ZUAPI_DEVICEENTRYISCSI");
static_assert(offsetof(ZUAPI_DEVICEENTRYISCSI, EntryInfo) == 160, "ZUAPI_DEVICEENTRYISCSI.EntryInfo");
static_assert(offsetof(ZUAPI_DEVICEENTRYISCSI, TargetID) == 480, "ZUAPI_DEVICEENTRYISCSI.TargetID");
static_assert(sizeof(ZUAPI_HBATgtLunEntry_t) == 76, "ZUAPI_HBATgtLunEntry_t");
static_assert(offsetof(ZUAPI_HBATgtEntry_t, LunTbl) == 3 * sizeof(void*), "ZUAPI_HBATgtEntry_t.LunTbl");
static_assert(sizeof(ZUAPI_HBAISCSIPORTAL) == 750, "ZUAPI_HBAISCSIPORTAL");
static_assert(offsetof(ZUAPI_HBAISCSIPORTAL, MacAddr) == 68, "ZUAPI_HBAISCSIPORTAL.MacAddr");
static_assert(offsetof(ZUAPI_HBAISCSIPORTAL, FWVersion) == 458, "ZUAPI_HBAISCSIPORTAL.FWVersion");
static_assert(offsetof(ZUAPI_HBAISCSIPORTAL, State) == 714, "ZUAPI_HBAISCSIPORTAL.State");
static_assert(offsetof(ZUAPI_HBAISCSIPORTAL, dhcpState) == 732, "ZUAPI_HBAISCSIPORTAL.dhcpState");
static_assert(sizeof(ZUAPI_ISCSI_DCBX_PORT_CONFIG) == 112, "ZUAPI_ISCSI_DCBX_PORT_CONFIG");
static_assert(offsetof(ZUAPI_ISCSI_DCBX_PORT_CONFIG, GroupPercentages) == 32, "ZUAPI_ISCSI_DCBX_PORT_CONFIG.GP");
static_assert(offsetof(ZUAPI_ISCSI_DCBX_PORT_CONFIG, IEEEiSCSIEnabledMask) == 108, "ZUAPI_ISCSI_DCBX_PORT_CONFIG.end");
static_assert(sizeof(ZUAPI_ISCSI_DCBX_CNTRL_PARAM) == 80, "ZUAPI_ISCSI_DCBX_CNTRL_PARAM");
static_assert(offsetof(ZUAPI_ISCSI_DCBX_CNTRL_PARAM, DCBXOperationMode) == 32, "ZUAPI_ISCSI_DCBX_CNTRL_PARAM.mode");
static_assert(sizeof(ZUAPI_ISCSI_DCBX_RAW_TLVS) == 680, "ZUAPI_ISCSI_DCBX_RAW_TLVS");
static_assert(sizeof(ZUAPI_ISCSI_DCBX_TLV_SET) == 1008, "ZUAPI_ISCSI_DCBX_TLV_SET");
static_assert(offsetof(ZUAPI_ISCSI_DCBX_TLV_SET, RawTLVs) == 304, "ZUAPI_ISCSI_DCBX_TLV_SET.RawTLVs");
static_assert(sizeof(ZUAPI_ISCSI_DCBX_TLV_DATA) == 4048, "ZUAPI_ISCSI_DCBX_TLV_DATA");
static_assert(sizeof(ZUAPI_ISCSI_MINIDUMP_CONFIG) == 16, "ZUAPI_ISCSI_MINIDUMP_CONFIG");
static_assert(offsetof(ZUAPI_ISCSI_HBA_PARAMS, IPVLANUserPriority) == 63, "ZUAPI_ISCSI_HBA_PARAMS.IPVLANUserPriority");
static_assert(offsetof(ZUAPI_ISCSI_HBA_PARAMS, IPv6LinkLocalAddress) == 73, "ZUAPI_ISCSI_HBA_PARAMS.LinkLocal");
static_assert(offsetof(ZUAPI_ISCSI_HBA_PARAMS, ValidMask) == 163, "ZUAPI_ISCSI_HBA_PARAMS.ValidMask");
static_assert(sizeof(ZUAPI_ISCSI_HBA_PARAMS) == 171, "ZUAPI_ISCSI_HBA_PARAMS");
static_assert(offsetof(ZUAPI_ISCSI_PORT_CONFIG, ErrorRecoveryLevel) == 17,
              "ZUAPI_ISCSI_PORT_CONFIG.ErrorRecoveryLevel");
static_assert(offsetof(ZUAPI_ISCSI_PORT_CONFIG, ZINTO) == 42, "ZUAPI_ISCSI_PORT_CONFIG.ZINTO");
static_assert(offsetof(ZUAPI_ISCSI_PORT_CONFIG, TaskMngmtTimeout) == 56, "ZUAPI_ISCSI_PORT_CONFIG.TaskMngmtTimeout");
static_assert(sizeof(ZUAPI_ISCSI_PORT_CONFIG) == 76, "ZUAPI_ISCSI_PORT_CONFIG");
static_assert(offsetof(ZUAPI_ISCSI_BIOS_BOOT_PARAMS, SecLUN) == 12, "ZUAPI_ISCSI_BIOS_BOOT_PARAMS.SecLUN");
static_assert(sizeof(ZUAPI_ISCSI_BIOS_BOOT_PARAMS) == 48, "ZUAPI_ISCSI_BIOS_BOOT_PARAMS");
static_assert(sizeof(ZUAPI_ISCSI_STAT_ENTRY) == 264, "ZUAPI_ISCSI_STAT_ENTRY");
