#pragma once
// The OEM management API: an outside loader calls CPQFC_RegisterLibrary
// with a table of 25 function pointers, which the library fills with its
// CPQFC_ handlers, and then calls the handlers through the table only.
// Handles, WWNs and statuses are the SNIA Common HBA API's.
#include <cstddef>
#include <cstdint>
#include <ctime>  // hbaapi.h uses struct tm without declaring it
#include <span>

#include <hbaapi.h>

#include "zv/export.h"

// Statuses of an FCP command that moved less or more than expected.
inline constexpr HBA_STATUS CPQFC_STATUS_DATA_UNDERRUN = 0x1001;
inline constexpr HBA_STATUS CPQFC_STATUS_DATA_OVERRUN = 0x1002;

// HP_QOS_CONFIG Attributes: the record goes to (set) or comes from (get) the
// port's QoS flash region too.
inline constexpr HBA_UINT8 CPQFC_QOS_ATTR_FLASH = 0x02;
inline constexpr std::uint32_t CPQFC_QOS_MAX_CONFIG_SIZE = 32768;
// The NPIV list's room in the driver's record.
inline constexpr std::uint16_t CPQFC_NPIV_QOS_MAX_ENTRIES = 256;

extern "C" {

// ---- Records of the caller (integers in host order) -------------------------

#pragma pack(push, 1)

typedef struct HP_QOS_ENTRY {
  HBA_UINT16 Flags;
  HBA_UINT8 Tag;
  HBA_UINT8 Reserved;
  HBA_UINT32 SrcPid;
  HBA_UINT32 DstPid;
  HBA_UINT16 LunBeg;
  HBA_UINT16 LunEnd;
  HBA_UINT8 SrcWWPN[8];
  HBA_UINT8 DstWWPN[8];
} HP_QOS_ENTRY;

// NumEntries entries follow the header; one is declared.
typedef struct HP_QOS_CONFIG {
  HBA_UINT8 Signature[4];  // "HQOS"
  HBA_UINT16 Version;      // 1
  HBA_UINT16 Length;       // bytes the checksum covers, from the start
  HBA_UINT16 Checksum;
  HBA_UINT16 NumEntries;
  HBA_UINT16 SizeOfEntry;
  HBA_UINT8 Attributes;
  HBA_UINT8 Reserved;
  HP_QOS_ENTRY Entry[1];
} HP_QOS_CONFIG;

typedef struct HP_NPIV_QOS_PARAM {
  HBA_UINT8 Signature[4];  // "HQVP"
  HBA_UINT16 Version;      // 1
  HBA_UINT16 ErrorCode;
  HBA_UINT8 WWPN[8];
  HBA_UINT8 WWNN[8];
  HBA_UINT16 SloType;
  HBA_UINT16 SloValue;
  HBA_UINT16 Reserved[4];
} HP_NPIV_QOS_PARAM;

typedef struct HP_NPIV_QOS_PERF {
  HBA_UINT8 Signature[4];
  HBA_UINT16 Version;
  HBA_UINT16 ErrorCode;
  HBA_UINT8 WWPN[8];
  HBA_UINT8 WWNN[8];
  std::uint64_t InputMegaBytes;
  std::uint64_t OutputMegaBytes;
  HBA_UINT16 Reserved[4];
} HP_NPIV_QOS_PERF;

typedef struct HP_NPIV_QOS_VP {
  HBA_UINT8 WWPN[8];
  HBA_UINT8 WWNN[8];
  HBA_UINT16 Reserved[8];
} HP_NPIV_QOS_VP;

// NumOfEntries entries follow; one is declared.
typedef struct HP_NPIV_QOS_LIST {
  HBA_UINT8 Signature[4];
  HBA_UINT16 Version;
  HBA_UINT16 NumOfEntries;
  HP_NPIV_QOS_VP Vp[1];
} HP_NPIV_QOS_LIST;

typedef struct HP_NPIV_QOS_CAP {
  HBA_UINT8 Signature[4];
  HBA_UINT16 Version;
  HBA_UINT16 ErrorCode;
  HBA_UINT16 NumOfVps;
  HBA_UINT16 NumOfQosVps;
  HBA_UINT16 NumOfCap;
  HBA_UINT16 Cap[16];
  HBA_UINT16 Reserved[4];
} HP_NPIV_QOS_CAP;

typedef struct HP_NPIV_QOS_PROP {
  HBA_UINT8 Signature[4];
  HBA_UINT16 Version;
  HBA_UINT16 ErrorCode;
  HBA_UINT16 CompType;
  HBA_UINT16 VendorId;
  HBA_UINT16 DeviceId;
  HBA_UINT16 Reserved[4];
} HP_NPIV_QOS_PROP;

typedef struct FCP_CMD {
  HBA_UINT32 FcpLunHigh;  // the upper 16 bits are the LUN
  HBA_UINT32 FcpLunLow;
  HBA_UINT8 FcpCntl[4];   // byte 3, bits 0 and 1: 1 write, 2 read, 0 no data
  HBA_UINT8 FcpCdb[16];
  HBA_UINT32 fcpDl;
} FCP_CMD;

typedef struct FCP_RSP {
  HBA_UINT32 rspReserved[2];
  HBA_UINT8 rspStatus[4];  // byte 2 the FCP flags, byte 3 the SCSI status
  HBA_UINT32 rspResid;
  HBA_UINT32 rspSenseLen;
  HBA_UINT32 rspResponseLen;
  HBA_UINT8 rspInfo[8];
  HBA_UINT8 snsInfo[128];
} FCP_RSP;

#pragma pack(pop)

// The SNIA adapter attributes, then the PCI identity and location.
typedef struct CPQFC_ADAPTERATTRIBUTES {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  HBA_WWN NodeWWN;
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  HBA_UINT32 VendorSpecificID;
  HBA_UINT32 NumberOfPorts;
  char DriverName[256];
  HBA_UINT32 SubsystemID;
  HBA_UINT8 BusID;
  HBA_UINT8 DevFuncID;
  HBA_UINT8 DomainID;
} CPQFC_ADAPTERATTRIBUTES;

typedef HBA_PORTATTRIBUTES CPQFC_PORTATTRIBUTES;

typedef struct CPQFC_EntryPoints {
  HBA_UINT32 (*GetVersionHandler)(void);
  HBA_STATUS (*LoadLibraryHandler)(void);
  HBA_STATUS (*FreeLibraryHandler)(void);
  HBA_UINT32 (*GetNumberOfAdaptersHandler)(void);
  HBA_STATUS (*GetAdapterNameHandler)(HBA_UINT32 adapterindex, char* adaptername);
  HBA_HANDLE (*OpenAdapterHandler)(char* adaptername);
  void (*CloseAdapterHandler)(HBA_HANDLE handle);
  HBA_STATUS (*GetAdapterAttributesHandler)(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes);
  HBA_STATUS (*GetAdapterPortAttributesHandler)(HBA_HANDLE handle, HBA_UINT32 portindex,
                                                CPQFC_PORTATTRIBUTES* portattributes);
  HBA_STATUS (*GetDiscoveredPortAttributesHandler)(HBA_HANDLE handle, HBA_UINT32 portindex,
                                                   HBA_UINT32 discoveredportindex,
                                                   CPQFC_PORTATTRIBUTES* portattributes);
  HBA_STATUS (*GetAdapterAttributes2Handler)(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes);
  HBA_STATUS (*SendScsiCommandHandler)(HBA_HANDLE handle, HBA_WWN wwpn, FCP_CMD* fcp_request, void* data_buf,
                                       HBA_UINT32* data_buf_len, FCP_RSP* fcp_response);
  HBA_STATUS (*QosEnableHandler)(HBA_HANDLE handle);
  HBA_STATUS (*QosDisableHandler)(HBA_HANDLE handle);
  HBA_STATUS (*QosGetConfigHandler)(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config);
  HBA_STATUS (*QosSetConfigHandler)(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config);
  HBA_STATUS (*NpivQosCompRegisterHandler)(HBA_HANDLE handle, HP_NPIV_QOS_PROP* npiv_qos_prop);
  HBA_STATUS (*NpivQosGetCapHandler)(HBA_HANDLE handle, HP_NPIV_QOS_CAP* npiv_qos_cap);
  HBA_STATUS (*NpivSetQosHandler)(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
  HBA_STATUS (*NpivGetQosHandler)(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
  HBA_STATUS (*NpivEnableQosHandler)(HBA_HANDLE handle);
  HBA_STATUS (*NpivDisableQosHandler)(HBA_HANDLE handle);
  HBA_STATUS (*NpivQosGetPerfHandler)(HBA_HANDLE handle, HP_NPIV_QOS_PERF* npiv_qos_perf);
  HBA_STATUS (*NpivQosTuneSloHandler)(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
  HBA_STATUS (*NpivQosGetListHandler)(HBA_HANDLE handle, HP_NPIV_QOS_LIST* npiv_qos_list);
} CPQFC_EntryPoints;

// ---- Exported -----------------------------------------------------------------

// Fills the table; keeps no state. A null table gets HBA_STATUS_ERROR_ARG.
ZV_EXPORT HBA_STATUS CPQFC_RegisterLibrary(CPQFC_EntryPoints* entry_points);
// The version text of this implementation, zero-padded.
ZV_EXPORT extern char Selka_Version[80];

// ---- The handlers (reached through the table) ---------------------------------

HBA_UINT32 CPQFC_GetVersion(void);
HBA_STATUS CPQFC_LoadLibrary(void);
HBA_STATUS CPQFC_FreeLibrary(void);
HBA_UINT32 CPQFC_GetNumberOfAdapters(void);
// adaptername holds ZV_ADAPTER_NAME_MAX + 1 bytes, the SNIA adapter name's.
HBA_STATUS CPQFC_GetAdapterName(HBA_UINT32 adapterindex, char* adaptername);
HBA_HANDLE CPQFC_OpenAdapter(char* adaptername);
void CPQFC_CloseAdapter(HBA_HANDLE handle);
HBA_STATUS CPQFC_GetAdapterAttributes(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes);
HBA_STATUS CPQFC_GetAdapterAttributes2(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes);
HBA_STATUS CPQFC_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex,
                                          CPQFC_PORTATTRIBUTES* portattributes);
HBA_STATUS CPQFC_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex,
                                             HBA_UINT32 discoveredportindex, CPQFC_PORTATTRIBUTES* portattributes);
HBA_STATUS CPQFC_SendScsiCommand(HBA_HANDLE handle, HBA_WWN wwpn, FCP_CMD* fcp_request, void* data_buf,
                                 HBA_UINT32* data_buf_len, FCP_RSP* fcp_response);
// The QoS handlers: zv_cpqapi_qos.h.

}  // extern "C"

#define ZV_CPQ_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
static_assert(sizeof(HP_QOS_ENTRY) == 32);
ZV_CPQ_AT(HP_QOS_ENTRY, SrcPid, 4);
ZV_CPQ_AT(HP_QOS_ENTRY, LunEnd, 14);
ZV_CPQ_AT(HP_QOS_ENTRY, DstWWPN, 24);
static_assert(sizeof(HP_QOS_CONFIG) == 16 + 32);
ZV_CPQ_AT(HP_QOS_CONFIG, Length, 6);
ZV_CPQ_AT(HP_QOS_CONFIG, Checksum, 8);
ZV_CPQ_AT(HP_QOS_CONFIG, NumEntries, 10);
ZV_CPQ_AT(HP_QOS_CONFIG, Attributes, 14);
ZV_CPQ_AT(HP_QOS_CONFIG, Entry, 16);
static_assert(sizeof(HP_NPIV_QOS_PARAM) == 36);
ZV_CPQ_AT(HP_NPIV_QOS_PARAM, WWPN, 8);
ZV_CPQ_AT(HP_NPIV_QOS_PARAM, WWNN, 16);
ZV_CPQ_AT(HP_NPIV_QOS_PARAM, SloType, 24);
ZV_CPQ_AT(HP_NPIV_QOS_PARAM, Reserved, 28);
static_assert(sizeof(HP_NPIV_QOS_PERF) == 48);
ZV_CPQ_AT(HP_NPIV_QOS_PERF, InputMegaBytes, 24);
ZV_CPQ_AT(HP_NPIV_QOS_PERF, OutputMegaBytes, 32);
ZV_CPQ_AT(HP_NPIV_QOS_PERF, Reserved, 40);
static_assert(sizeof(HP_NPIV_QOS_VP) == 32);
static_assert(sizeof(HP_NPIV_QOS_LIST) == 8 + 32);
ZV_CPQ_AT(HP_NPIV_QOS_LIST, NumOfEntries, 6);
ZV_CPQ_AT(HP_NPIV_QOS_LIST, Vp, 8);
static_assert(sizeof(HP_NPIV_QOS_CAP) == 54);
ZV_CPQ_AT(HP_NPIV_QOS_CAP, NumOfCap, 12);
ZV_CPQ_AT(HP_NPIV_QOS_CAP, Cap, 14);
ZV_CPQ_AT(HP_NPIV_QOS_CAP, Reserved, 46);
static_assert(sizeof(HP_NPIV_QOS_PROP) == 22);
ZV_CPQ_AT(HP_NPIV_QOS_PROP, CompType, 8);
ZV_CPQ_AT(HP_NPIV_QOS_PROP, DeviceId, 12);
static_assert(sizeof(FCP_CMD) == 32);
ZV_CPQ_AT(FCP_CMD, FcpCntl, 8);
ZV_CPQ_AT(FCP_CMD, FcpCdb, 12);
ZV_CPQ_AT(FCP_CMD, fcpDl, 28);
static_assert(sizeof(FCP_RSP) == 160);
ZV_CPQ_AT(FCP_RSP, rspStatus, 8);
ZV_CPQ_AT(FCP_RSP, rspResid, 12);
ZV_CPQ_AT(FCP_RSP, rspSenseLen, 16);
ZV_CPQ_AT(FCP_RSP, rspInfo, 24);
ZV_CPQ_AT(FCP_RSP, snsInfo, 32);
// The SNIA part is laid out as the SNIA record, so it is filled as one.
ZV_CPQ_AT(CPQFC_ADAPTERATTRIBUTES, NodeWWN, offsetof(HBA_ADAPTERATTRIBUTES, NodeWWN));
ZV_CPQ_AT(CPQFC_ADAPTERATTRIBUTES, VendorSpecificID, offsetof(HBA_ADAPTERATTRIBUTES, VendorSpecificID));
ZV_CPQ_AT(CPQFC_ADAPTERATTRIBUTES, DriverName, offsetof(HBA_ADAPTERATTRIBUTES, DriverName));
ZV_CPQ_AT(CPQFC_ADAPTERATTRIBUTES, SubsystemID, sizeof(HBA_ADAPTERATTRIBUTES));
ZV_CPQ_AT(CPQFC_ADAPTERATTRIBUTES, DomainID, sizeof(HBA_ADAPTERATTRIBUTES) + 6);
#ifdef __i386__
static_assert(sizeof(CPQFC_EntryPoints) == 25 * 4);
#endif
#undef ZV_CPQ_AT
