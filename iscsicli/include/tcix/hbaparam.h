#pragma once
// The port settings table inside the engine: the rows the main library does
// not drive (those are named in engine_abi.h, and only there), the menu
// group bits of the rows' masks, and the table module's own entry points.
#include <cstdint>

#include "tcix/engine_abi.h"

// Rows of HBAParam not in the main library's contract.
enum HBAParamEngineRow : int {
  HBAP_FW_Marker = 0,
  HBAP_FW_Stat_Alarm = 1,
  HBAP_FW_Accept_AEN = 2,
  HBAP_FW_Access_Control = 3,
  HBAP_FW_Session_Mode = 4,
  HBAP_FW_Initiator_Mode = 5,
  HBAP_FW_Target_Mode = 6,
  HBAP_FW_Fast_Posting = 7,
  HBAP_FW_Sense_Buffer_Desc = 8,
  HBAP_DevType = 15,
  HBAP_IP_Fragmentation = 18,
  HBAP_802_1pPriority = 22,
  HBAP_Gratuitous_ARP = 24,
  HBAP_Enable_Type_of_Service = 25,
  HBAP_iSCSI_Send_Markers = 28,
  HBAP_iSCSI_Data_Seq_In_Order = 33,
  HBAP_iSCSI_Data_PDU_In_Order = 34,
  HBAP_iSCSI_CHAP_Auth = 35,
  HBAP_iSCSI_Bidi_CHAP_Auth = 36,
  HBAP_DefaultTime2Retain = 42,
  HBAP_DefaultTime2Wait = 43,
  HBAP_MaxRxDataSegmentLen = 46,
  HBAP_Port = 47,
  HBAP_TCP_SLP_Use_DA = 48,
  HBAP_TCP_Auto_Discovery = 49,
  HBAP_TCP_SLP_UA = 50,
  HBAP_TCP_SLP_SA = 51,
  HBAP_TCP_DNS_Via_DHCP = 53,
  HBAP_TCP_SLP_DA_Via_DHCP = 54,
  HBAP_TCP_Timer_Scale = 56,
  HBAP_iSCSI_Name = 60,
  HBAP_iSCSI_Alias = 61,
  HBAP_Primary_DNS = 65,
  HBAP_Secondary_DNS = 66,
  HBAP_Secondary_IP_Address = 67,
  HBAP_SLP_Address = 68,
  HBAP_LDROUTER_AUTO = 75,
  HBAP_IPv6_Routable_Addr_1 = 79,
  HBAP_IPv6_Routable_Addr_2 = 80,
  HBAP_IPv6_Port = 84,
  HBAP_IPv6_VLAN_Tagging_Enable = 85,
  HBAP_IPv6_Gratuitious_Neighbor_Ad_Enable = 86,
  HBAP_IPv6_Redirect_Enable = 87,
  HBAP_IPv6_TCP_RxWindowScale = 88,
  HBAP_IPv6_Nagle = 89,
  HBAP_IPv6_TCP_Window_Scale_Enable = 90,
  HBAP_IPV6_TCP_Timer_Scale = 91,
  HBAP_IPv6_TCP_Time_Stamp = 92,
  HBAP_IPv6_TCP_Window_Scale = 93,
  HBAP_IPv6_Traffic_Class = 97,
  HBAP_IPv6_Hop_Limit = 98,
  HBAP_IPv6_ND_Reachable_Timer = 99,
  HBAP_IPv6_ND_Retransmit_Timer = 100,
  HBAP_IPv6_ND_Stale_Timeout = 101,
  HBAP_IPv6_DAD_Count = 102,
  HBAP_IPv6_Router_Advertised_MTU = 103,
  HBAP_IPv4_Address_State = 104,
  HBAP_IPv6_Link_Loc_Address_State = 105,
  HBAP_IPv6_Address0_State = 106,
  HBAP_IPv6_Address1_State = 107,
  HBAP_IPv6_Default_Router_State = 108,
  HBAP_IPv6_MCast_Listnr_Disco_Enable = 109,
  HBAP_Auto_neg_Link_Speed = 110,
  HBAP_Link_Speed = 111,
  HBAP_Duplex_Full = 112,
  HBAP_ACB_Version = 113,
  HBAP_ENABLE_4022IPV4 = 114,
  HBAP_iSCSI_Beaconing_Test = 116,
};

inline constexpr int kHbaParamRows = 117;

// Menu groups of the rows' masks; a row is in group G when (mask & G) == G.
enum : std::uint32_t {
  kGrpNoReader = 0x00000002,
  kGrpIscsiOld = 0x00000004,
  kGrpStaticIPv4 = 0x00000008,
  kGrpFirmwareOld = 0x00000010,
  kGrpNoReader2 = 0x00000040,
  kGrpDevice = 0x00000080,
  kGrpBasic = 0x00000400,
  kGrpAdvanced = 0x00000800,
  kGrpAdvanced2 = 0x00001000,
  kGrpStaticIPv6 = 0x00002000,
  kGrpIPv6Old = 0x00008000,
  kGrpIPv6Tcp = 0x00010000,
  kGrpIPv6Detail = 0x00020000,
  kGrpPortLink = 0x00040000,
  kGrpIscsiNew = 0x00100000,
  kGrpFirmwareNew = 0x00200000,
  kGrpIPv4New = 0x00400000,
  kGrpIPv6New = 0x00800000,
  kGrpIPv6Any = kGrpIPv6Old | kGrpIPv6Tcp | kGrpIPv6Detail,
};

extern "C" {

// Gates of the table: 0 when the current port takes the setting.
int checkIfZIOSupported(void);
int suppress_4_Gen2Chip(void);
int checkENABLE_4022IPV4(void);
int checkAFWSTM(void);
int checkAFWDACK(void);

// Group operations and the table dump.
int update_HBAParam_By_Grp(std::uint32_t group);
int HBAParam_readGrp(std::uint32_t group);
int getTCPDHCP(void* image, char* unused);
void show_HBAParam(void);

// Version gates.
int hbaVersionCheck_FWSupports(const char* current, const char* required);
int hbaVersionCheck_BootcodeSupports(int major, int minor, const char* required);
int hbaVersionCheck_BootcodeDhcpWithModel(std::uint32_t model, hbaEntry_t* hba);
int hbaVersionCheck_BootcodeDhcp(hbaEntry_t* hba);
int hbaVersionCheck_FWSupportsSetGroup(const char* fw, const char* required, std::uint32_t model,
                                       std::uint32_t requiredModel, int row);
int IPv6_FWSupportsSetNOGroup(paramEntry_t* table, hbaEntry_t* hba);
int hbaVersionCheck_SetHBAParams(hbaEntry_t* hba);

// Adapter-level parameters.
extern paramEntry_t suphbaTable[];
int ParamsToHbaParms(paramEntry_t* table, int instance);
int SHBAParamsToHbaParams(paramEntry_t* table, int instance);
int SHBA_DisplayParams(void);
int SHBA_ConfigureParams(void);
int HBALevelParam_readGrp(std::uint32_t group);
int SHBA_display_hbaparams(int instance);
int SHBA_DisplayHBAGroupSetting(paramEntry_t* table, hbaEntry_t* hba, std::uint32_t group);
int SHBA_Display_hbaparms_hbaparams(int instance);
int SHBA_DisplayInstHBASet(int instance);
int SHBA_DisplayAllHBASet(void);
int getHBAAliasModified(void);
int setHBAAliasModified(int value);

// iSNS discovery settings of a port, over its SDM_ISNS_CONFIG.
extern paramEntry_t ISNSParam[];
int print_ADDR(const std::uint8_t* address);

// Boot settings of a port.
int hbaBootcode_IsEnabled_iSCSI(hbaEntry_t* hba);
int hbaBootcode_checkChanges(int instance);
int hbaBootcode_SetVendorID_cl(hbaEntry_t* hba, const char* text);
int hbaBootcode_SetAltClientID_cl(hbaEntry_t* hba, const char* text);
int hbaBootcode_SetXXTgtLun_cl(hbaEntry_t* hba, int target, int lun, int* modified, std::uint8_t* id,
                               std::uint32_t* lunField);
int hbaBootcode_UnSetPri_cl(int instance);
int hbaBootcode_UnSetSec_cl(int instance);
int bootcode_set_bfsstate(int instance, int value);
int bootcode_was_bfsstate(int instance);
void bootcode_init_bfsstate(void);
void bootcode_set_restore_factory_defaults_mode(int flag);
int bootcode_is_restore_factory_defaults_mode(void);
int bootcode_restore_factory_defaults(int instance);
int hbaBootcode_DisplayBootcodeByInstance(int instance);
int hbaBootcode_askLun(const char* choices, int* lun);

// Factory defaults of the groups named by letters (A F B V T C N I).
int restoreParams(const char* letters, char letter);
int restoreAll(const char* letters);
int restoreFW(const char* letters);
int restoreBIOS(const char* letters);
int restoreNVRAM(const char* letters);
int restoreDDBs(const char* letters);
int restoreCHAP(const char* letters);
int restoreNetwork(const char* letters);
int restoreiSCSIName(const char* letters);
std::uint32_t getRestoreDefaultRegionMask(const char* letters, int acb);
std::uint32_t getRestoreDefaultDetailMask(const char* letters, int acb);
std::uint32_t getRestoreDefaultDetailMask2(const char* letters, int acb);
int restoreDefaults_Implemention(hbaEntry_t* hba, const char* letters);

// Services of the port table's prompting unit the groups reach.
int HBA_getCharVal(paramEntry_t* row, void* record, char* out);
int HBA_readGrp(std::uint32_t group, paramEntry_t* table, void* record);

}  // extern "C"
