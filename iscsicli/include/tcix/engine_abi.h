#pragma once
// The binary contract between the iSCSI command-line engine
// (libtcix_adapter_provider) and the main library: the parameter record and
// the port table's records, read in place by both sides, the rows of the port
// settings table the main library drives by index, and the calls it makes.
// Declared here once; both sides include this header.
#include <cstddef>
#include <cstdint>

#include "bootcode.h"
#include "dcbx.h"
#include "ddb.h"
#include "fwblocks.h"
#include "sdadapter.h"
#include "sddiscovery.h"
#include "sdprops.h"
#include "sdstats.h"
#include "zvutil.h"

// ---- Parameter rows -----------------------------------------------------

// One row of every option and settings table. `acb` 1: the row is carried by
// the address control block; `mask` holds the row's menu groups (exactly
// 0x80000000 hides it).
struct paramEntry_t {
  std::int32_t id;  // the row's index; -1 ends the table
  const char* name;
  const char* alias;
  const char* prompt;
  void* value;         // pending value; null when none
  std::int32_t type;   // value type in the low 4 bits, 0x10 read-only
  std::int32_t acb;
  int (*read)(void);
  int (*set)(char* text);
  int (*check)(void);
  int (*convert)(void* record, int flag);
  int (*get)(void* record, char* text);
  std::int32_t spare;
  std::uint32_t mask;
  std::int32_t minimum;
  std::int32_t maximum;
};
#if defined(__i386__)
static_assert(sizeof(paramEntry_t) == 64);
static_assert(offsetof(paramEntry_t, check) == 36 && offsetof(paramEntry_t, mask) == 52);
#endif
static_assert(offsetof(paramEntry_t, id) == 0);

inline constexpr int kHbaParamSlots = 120;

// Value types the contract rows use.
enum : std::int32_t {
  kParamNumber = 0,
  kParamText = 1,
  kParamOnOff = 3,
  kParamAddress = 11,
  kParamIPv6Address = 13,
  kParamUnsigned = 14,
  kParamReadOnly = 0x10,
};

// Results of a row's check and converter, and the on/off encoding.
enum : int {
  kParamValid = 0,
  kParamMissingOrOutOfRange = 100,
  kParamNotApplicable = -1,
  kParamOn = 1,
  kParamOff = 2,
};

// The rows of the port settings table the main library drives by index.
enum HBAParamRow : int {
  HBAP_FW_ZIO_Enable_Mode = 9,
  HBAP_AFW_Device_Timeouts = 10,
  HBAP_AFW_Delayed_Ack = 11,
  HBAP_AFW_AutoConnect = 12,
  HBAP_AFW_Serlz_Task_Mngmt = 13,
  HBAP_Large_Frames = 14,
  HBAP_ExeThrottle = 16,
  HBAP_FirstBurstLen = 17,
  HBAP_IP_ARP_Redirect = 19,
  HBAP_VLAN_Enable = 20,
  HBAP_VLAN_User_Priority = 21,
  HBAP_VLAN_ID = 23,
  HBAP_IPv4_TOS_ENABLE = 26,
  HBAP_Force_Negotiate_Main_iSCSI_Keys = 27,
  HBAP_iSCSI_Header_Digests = 29,
  HBAP_iSCSI_Data_Digests = 30,
  HBAP_iSCSI_Immediate_Data = 31,
  HBAP_iSCSI_Initial_R2T = 32,
  HBAP_iSCSI_Snack = 37,
  HBAP_iSCSI_Discovery_Logout = 38,
  HBAP_iSCSI_Strict_Login = 39,
  HBAP_iSCSI_Error_Recovery_Level = 40,
  HBAP_KeepAliveTO = 41,
  HBAP_MaxBurstLen = 44,
  HBAP_MaxOutstandingR2T = 45,
  HBAP_TCP_DHCP = 52,
  HBAP_TCP_Nagle = 55,
  HBAP_TCP_Time_Stamp = 57,
  HBAP_TCP_Window_Scale_Enable = 58,
  HBAP_TCP_Window_Scale = 59,
  HBAP_IP_Address = 62,
  HBAP_IP_Subnet_Mask = 63,
  HBAP_IP_Gateway = 64,
  HBAP_ZIO = 69,
  HBAP_Task_Management_Timeout = 70,
  HBAP_ENABLE_IPV4 = 71,
  HBAP_ENABLE_IPV6 = 72,
  HBAP_LOC_LINK_AUTO = 73,
  HBAP_ROUTABLE_AUTO = 74,
  HBAP_IPv6_Addr_Local_link = 76,
  HBAP_IPv6_Addr_Routable0 = 77,
  HBAP_IPv6_Addr_Routable1 = 78,
  HBAP_Default_IPv6_Router = 81,
  HBAP_IPv4TOS = 82,
  HBAP_IPv4TTL = 83,
  HBAP_IPv6_VLAN_ID = 94,
  HBAP_IPv6_VLAN_User_Priority = 95,
  HBAP_IPv6_VLAN_Enable = 96,
  HBAP_K7X_TCP_Max_Window_Size = 115,
};

struct HbaParamContractRow {
  HBAParamRow index;
  const char* name;
  std::int32_t type;
  std::int32_t acb;
};

// What the main library relies on of each row it drives. Row 40 is read-only
// and stays on the list: its set answers 201.
inline constexpr HbaParamContractRow kHbaParamContract[] = {
    {HBAP_FW_ZIO_Enable_Mode, "FW_ZIO_Enable_Mode", kParamOnOff, 0},
    {HBAP_AFW_Device_Timeouts, "AFW_Device_Timeouts", kParamOnOff, 0},
    {HBAP_AFW_Delayed_Ack, "AFW_Delayed_Ack", kParamOnOff, 1},
    {HBAP_AFW_AutoConnect, "AFW_AutoConnect", kParamOnOff, 0},
    {HBAP_AFW_Serlz_Task_Mngmt, "AFW_Serlz_Task_Mngmt", kParamOnOff, 0},
    {HBAP_Large_Frames, "Large_Frames", kParamOnOff, 0},
    {HBAP_ExeThrottle, "ExeThrottle", kParamNumber, 0},
    {HBAP_FirstBurstLen, "FirstBurstLen", kParamNumber, 1},
    {HBAP_IP_ARP_Redirect, "IP_ARP_Redirect", kParamOnOff, 1},
    {HBAP_VLAN_Enable, "VLAN_Enable", kParamOnOff, 1},
    {HBAP_VLAN_User_Priority, "VLAN_User_Priority", kParamNumber, 1},
    {HBAP_VLAN_ID, "VLAN_ID", kParamNumber, 1},
    {HBAP_IPv4_TOS_ENABLE, "IPv4_TOS_ENABLE", kParamOnOff, 1},
    {HBAP_Force_Negotiate_Main_iSCSI_Keys, "Force_Negotiate_Main_iSCSI_Keys", kParamOnOff, 1},
    {HBAP_iSCSI_Header_Digests, "iSCSI_Header_Digests", kParamOnOff, 1},
    {HBAP_iSCSI_Data_Digests, "iSCSI_Data_Digests", kParamOnOff, 1},
    {HBAP_iSCSI_Immediate_Data, "iSCSI_Immediate_Data", kParamOnOff, 1},
    {HBAP_iSCSI_Initial_R2T, "iSCSI_Initial_R2T", kParamOnOff, 1},
    {HBAP_iSCSI_Snack, "iSCSI_Snack", kParamOnOff, 1},
    {HBAP_iSCSI_Discovery_Logout, "iSCSI_Discovery_Logout", kParamOnOff, 1},
    {HBAP_iSCSI_Strict_Login, "iSCSI_Strict_Login", kParamOnOff, 1},
    {HBAP_iSCSI_Error_Recovery_Level, "iSCSI_Error_Recovery_Level", kParamNumber | kParamReadOnly, 0},
    {HBAP_KeepAliveTO, "KeepAliveTO", kParamNumber, 0},
    {HBAP_MaxBurstLen, "MaxBurstLen", kParamNumber, 1},
    {HBAP_MaxOutstandingR2T, "MaxOutstandingR2T", kParamNumber, 1},
    {HBAP_TCP_DHCP, "TCP_DHCP", kParamOnOff, 1},
    {HBAP_TCP_Nagle, "TCP_Nagle", kParamOnOff, 1},
    {HBAP_TCP_Time_Stamp, "TCP_Time_Stamp", kParamOnOff, 1},
    {HBAP_TCP_Window_Scale_Enable, "TCP_Window_Scale_Enable", kParamOnOff, 1},
    {HBAP_TCP_Window_Scale, "TCP_Window_Scale", kParamNumber, 1},
    {HBAP_IP_Address, "IP_Address", kParamAddress, 1},
    {HBAP_IP_Subnet_Mask, "IP_Subnet_Mask", kParamAddress, 1},
    {HBAP_IP_Gateway, "IP_Gateway", kParamAddress, 1},
    {HBAP_ZIO, "ZIO", kParamNumber, 0},
    {HBAP_Task_Management_Timeout, "Task_Management_Timeout", kParamNumber, 1},
    {HBAP_ENABLE_IPV4, "ENABLE_IPV4", kParamOnOff, 1},
    {HBAP_ENABLE_IPV6, "ENABLE_IPV6", kParamOnOff, 1},
    {HBAP_LOC_LINK_AUTO, "LOC_LINK_AUTO", kParamOnOff, 1},
    {HBAP_ROUTABLE_AUTO, "ROUTABLE_AUTO", kParamOnOff, 1},
    {HBAP_IPv6_Addr_Local_link, "IPv6_Addr_Local_link", kParamIPv6Address, 1},
    {HBAP_IPv6_Addr_Routable0, "IPv6_Addr_Routable0", kParamIPv6Address, 1},
    {HBAP_IPv6_Addr_Routable1, "IPv6_Addr_Routable1", kParamIPv6Address, 1},
    {HBAP_Default_IPv6_Router, "Default_IPv6_Router", kParamIPv6Address, 1},
    {HBAP_IPv4TOS, "IPv4TOS", kParamNumber, 1},
    {HBAP_IPv4TTL, "IPv4TTL", kParamNumber, 1},
    {HBAP_IPv6_VLAN_ID, "IPv6_VLAN_ID", kParamNumber, 1},
    {HBAP_IPv6_VLAN_User_Priority, "IPv6_VLAN_User_Priority", kParamNumber, 1},
    {HBAP_IPv6_VLAN_Enable, "IPv6_VLAN_Enable", kParamOnOff, 1},
    {HBAP_K7X_TCP_Max_Window_Size, "K7X_TCP_Max_Window_Size", kParamNumber, 0},
};
static_assert(sizeof(kHbaParamContract) / sizeof(kHbaParamContract[0]) == 49);

// ---- Port table records -------------------------------------------------

struct hbaEntry_t;
struct HBACHAPENTRY;
struct sendTarget_t;
struct discoTargetGroup_t;

// A port's firmware settings image with its pending-edit state. `modified`:
// 0 none, 1 only address-control-block rows, 2 rows only the InitFW carries.
struct hbaIFW_t {
  int modified;
  int acbSupported;
  INITFWISCSI IFW_image;
  int isnsModified;
  SDM_ISNS_CONFIG iSNSInfo;
};

struct HBA_PARAMS {
  int modified;
  HBALEVELPARAMSISCSI params;
  char progVersion[12];
};

struct HBABOOTCODE {
  int modified;
  BOOTCODEINFOISCSI BootcodeData;
  BOOTCODEDHCPISCSI BootcodeDhcpData;
};

// One CHAP slot of a port: the entry as the device library exchanges it and
// its pending-save state.
struct HBACHAPENTRY {
  CHAPENTRYISCSI ce;
  int modified;
  int deleted;
};

struct HBACHAPTBL {
  int modified;
  int entries;
  int need_conv;
  HBACHAPENTRY* ct[512];
};

// The link word of SDGetAutoNegFlowCntlLinkSpd; 0xF700 when the port gave none.
struct hbaPortConfig_t {
  std::uint16_t linkWord;
  int modified;
  int taskMgmtTimeOutModified;
};

// The port's copy of its DCBX settings: the record's fields in its order,
// the three IEEE per-priority tables widened to 32-bit words.
struct hbaDcbxSettings_t {
  std::uint8_t IsDCBXEnabled;
  std::uint8_t IsWilling;
  std::uint8_t IsIEEEDCBXEnabled;
  std::uint8_t ETSConfigWilling;
  std::uint8_t PFCConfigWilling;
  std::uint8_t MakeRecommendation;
  std::uint32_t Port_Pause_Type;
  std::uint32_t SAN_Priority_CoS;
  std::uint32_t LAN_Bandwidth_Percentage;
  std::uint32_t SAN_Bandwidth_Percentage;
  std::uint8_t LAN_BW_to_SAN;
  std::uint8_t SAN_BW_to_LAN;
  std::uint8_t GroupPercentages[8];
  std::uint32_t FCoE_Priority_CoS;
  std::uint32_t Reserved3;
  std::uint32_t PriorityTXMode;
  std::uint32_t CEEFCoEEnabledMask;
  std::uint32_t CEEPFCEnabledMask;
  std::uint32_t CEENumTCPFCs;
  std::uint32_t CEEiSCSIEnabledMask;
  std::uint32_t IEEETrafficClassOfPriority[8];
  std::uint32_t IEEETrafficClassBandwidth[8];
  std::uint32_t IEEETSAAssignment[8];
  std::uint32_t IEEEFCoEEnabledMask;
  std::uint32_t IEEEPFCEnabledMask;
  std::uint32_t IEEENumTCPFCs;
  std::uint32_t IEEEiSCSIEnabledMask;
};

// The adapter a port sits on; an empty serial number marks a free record.
struct hbaParent_t {
  char serialNum[48];
  hbaEntry_t* port0;
  hbaEntry_t* port1;
};

struct HBATgtCurrentIP_t {
  ISCSIIPADDR Addr;
  std::uint32_t Flags;
  std::uint32_t DeviceState;
  std::uint8_t Reserved[4];
};

struct HBATgtLunEntry_t {
  std::uint16_t LunNum;
  char Vendor[9];
  char ProdID[17];
  char ProdRv[6];
  float LunSize;  // GB
  std::uint8_t WWULN[32];
  int WWULNSize;
};
static_assert(offsetof(HBATgtLunEntry_t, LunSize) == 36 && offsetof(HBATgtLunEntry_t, WWULNSize) == 72);
static_assert(sizeof(HBATgtLunEntry_t) == 76);

// One of a port's 512 targets, indexed by target ID.
struct HBATgtEntry_t {
  DEVICEENTRYISCSI* dev;  // null: no target with this ID
  HBATgtCurrentIP_t* CurrentIPInfo;
  std::uint32_t NumberOfLuns;
  HBATgtLunEntry_t* LunTbl;
  int modified;
  int logout;
  int newTgtId;
  std::uint32_t ActionFlags;
};
#if defined(__i386__)
static_assert(sizeof(HBATgtEntry_t) == 32);
#endif
static_assert(offsetof(HBATgtEntry_t, dev) == 0);
static_assert(offsetof(HBATgtEntry_t, NumberOfLuns) == 2 * sizeof(void*));
static_assert(offsetof(HBATgtEntry_t, LunTbl) == 3 * sizeof(void*));

// One port of the table.
struct hbaEntry_t {
  int index;
  int tableInst;  // slot in HBA_hbaTable
  int hbaNumber;  // 0-based adapter number
  int driverInst; // device index it was opened with
  SDMGT_HANDLE device;
  hbaIFW_t* IFW;
  HBA_PARAMS* hbaParms;
  HBAISCSIPORTAL PortalInfo;
  hbaPortConfig_t portConfigParams;
  hbaDcbxSettings_t dcbxSettings;
  HBAISCSINODE NodeInfo;
  HBACHAPTBL ChapTbl;
  HBABOOTCODE BootcodeInfo;
  int bootcodeEnabledAtRefresh;
  HBATgtEntry_t* TgtTbl;
  sendTarget_t* sendTgtList;
  discoTargetGroup_t* discoTgtList;
  hbaParent_t* parent;
  int hbaPort;
  char modelName[64];
  std::uint32_t hbaModel;
  int IPv6Supported;
  int sendTgtDiscoState;
  CHIPINFO ChipInfo;
  char flashImageVersion[64];
  DRIVERINFO DriverInfo;
};
// The fields the main library reads, pinned where the deliverable runs.
#if defined(__i386__)
static_assert(offsetof(hbaEntry_t, tableInst) == 4);
static_assert(offsetof(hbaEntry_t, device) == 16);
static_assert(offsetof(hbaEntry_t, IFW) == 20);
static_assert(offsetof(hbaEntry_t, PortalInfo) == 28);
static_assert(offsetof(hbaEntry_t, NodeInfo) == 968);
static_assert(offsetof(hbaEntry_t, BootcodeInfo) == 3560);
static_assert(offsetof(hbaEntry_t, TgtTbl) == 3772);
static_assert(offsetof(hbaEntry_t, hbaModel) == 3856);
static_assert(offsetof(hbaEntry_t, ChipInfo) == 3868);
static_assert(sizeof(hbaEntry_t) == 4316);

#endif

inline constexpr int kHbaTableSlots = 32;
inline constexpr std::uint16_t kNoLinkWord = 0xF700;

extern "C" {

extern hbaEntry_t* HBA_hbaTable[kHbaTableSlots];
extern paramEntry_t HBAParam[kHbaParamSlots];

// ---- Calls the main library makes --------------------------------------
int HBA_initHBATable(void);
void HBA_cleanHBATable(void);
void HBA_cleanup(void);
hbaEntry_t* HBA_getHBA(int instance);
void HBA_setCurrentInstance(int instance);
int HBA_getHbaIFW(int instance);
int HBA_SavePort(hbaEntry_t* hba, int* resetNeeded, int instance);
int HBA_canReset(int instance);
hbaEntry_t* HBA_SyncBootcodeDHCP(hbaEntry_t* hba);
int HBATGT_LoadTgtLunInfo(int instance, int target, int quiet);
void IPaddToStr(const std::uint8_t* address, char* out, int type);
int isIBMCard(hbaEntry_t* hba);
int hba_isK7X(int instance);
int hba_isBirchAdapter(int instance);
int getTCPDHCP(void* image, char* unused);
int checkIfZIOSupported(void);
int FW_GetMem(void** slot, int type);
int checkBootcodeSupport(BOOTCODEINFOISCSI* data);
int hbaBootcode_IsEnabled(hbaEntry_t* hba);
int hbaBootcode_SetBootcode(int instance, HBABOOTCODE* boot, int withDhcp);
int setBootcodeFlags(hbaEntry_t* hba, int mode);
int validateBotcodeUserInput(int tcpDhcpOn, int ibmCard, int mode);
int rootPathOn(hbaEntry_t* hba);
int vendorOn(hbaEntry_t* hba);
int hbaVersionCheck_BootcodeDhcp(hbaEntry_t* hba);
int stats_4010_get_current(int instance, STATISTICSISCSI* record);
int stats_4022_get_current(int instance, STATISTICSISCSIEXT* record);
int stats_4032_get_current(int instance, STATISTICSISCSI4032* record);
int stats_8242_get_current(int instance, STATISTICSISCSI8242* record);

}  // extern "C"
