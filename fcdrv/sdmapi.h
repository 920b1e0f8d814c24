#ifndef ZV_FCDRV_SDMAPI_H
#define ZV_FCDRV_SDMAPI_H
/* The device-management API of the Fibre Channel library as its callers see
 * it: the status codes and the records that the caller owns and the library
 * fills. The main library and the converged library compile against this same
 * declaration, so every record's layout is pinned below. */
#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h>
#endif

#include "zv/export.h"

/* ---- Status codes ------------------------------------------------------ */

typedef uint32_t SDMGT_STATUS;

#define SDMGT_NONE 0x00000000
#define SDMGT_BASE_ERROR_CODE 0x20000000

/* Management server (CT reject reason and explanation). */
#define SDMGT_MS_INVALID_COMMAND_CODE 0x20000002
#define SDMGT_MS_INVALID_VERSION_LEVEL 0x20000003
#define SDMGT_MS_LOGICAL_ERROR 0x20000004
#define SDMGT_MS_INVALID_IU_SIZE 0x20000005
#define SDMGT_MS_LOGICAL_BUSY 0x20000006
#define SDMGT_MS_PROTOCOL_ERROR 0x20000007
#define SDMGT_MS_NO_ADDITIONAL_EXPLANATION 0x20000008
#define SDMGT_MS_IE_LIST_NOT_AVAILABLE 0x20000009
#define SDMGT_MS_IE_TYPE_NOT_AVAILABLE 0x2000000A
#define SDMGT_MS_DOMAIN_ID_NOT_AVAILABLE 0x2000000B
#define SDMGT_MS_INBAND_ADDR_NOT_AVAILABLE 0x2000000C
#define SDMGT_MS_FABRIC_NAME_NOT_AVAILABLE 0x2000000D
#define SDMGT_MS_LOGICAL_IENAME_NOT_AVAILABLE 0x2000000E
#define SDMGT_MS_MANAGEMENT_ADDR_LIST_NOT_AVAILABLE 0x2000000F
#define SDMGT_MS_IE_ATTR_LIST_NOT_AVAILABLE 0x20000010
#define SDMGT_MS_PORT_LIST_NOT_AVAILABLE 0x20000011
#define SDMGT_MS_PORT_TYPE_NOT_AVAILABLE 0x20000012
#define SDMGT_MS_PHYSICAL_PORTID_NOT_AVAILABLE 0x20000013
#define SDMGT_MS_LOGICAL_PORT_NAME_NOT_AVAILABLE 0x20000014
#define SDMGT_MS_ATTACHED_PORT_NAME_LIST_NOT_AVAILABLE 0x20000015
#define SDMGT_MS_PORT_ATTR_LIST_NOT_AVAILABLE 0x20000016
#define SDMGT_MS_PORT_STATE_NOT_AVAILABLE 0x20000017
#define SDMGT_MS_UNABLE_TO_SET_LOGICAL_IE_NAME 0x20000018
#define SDMGT_MS_UNABLE_TO_SET_LOGICAL_PORT_NAME 0x20000019
#define SDMGT_MS_AUTHENTICATION_EXCEPTION 0x2000001A
#define SDMGT_MS_ERROR_RESERVED_CODE 0x2000001B
#define SDMGT_MS_COMMAND_NOT_SUPPORT 0x2000001C
#define SDMGT_MS_VENDOR_UNIQUE_ERROR 0x2000001D
#define SDMGT_MS_RESERVED_ERROR 0x2000001E
#define SDMGT_MS_BUFFER_SIZE_NOT_BIG_ENOUGH 0x2000001F

/* Name server registration. */
#define SDMGT_SNS_PORT_ID_NOT_REGISTERED 0x20000020
#define SDMGT_SNS_PORT_NAME_NOT_REGISTERED 0x20000021
#define SDMGT_SNS_NODE_NAME_NOT_REGISTERED 0x20000022
#define SDMGT_SNS_CLASS_OF_SERVICE_NOT_REGISTERD 0x20000023
#define SDMGT_SNS_IP_ADDRESS_NODE_NOT_REGISTERED 0x20000024
#define SDMGT_SNS_INITIAL_PROCESS_ASS_NOT_REGISTERED 0x20000025
#define SDMGT_SNS_FC4_TYPES_NOT_REGISTERED 0x20000026
#define SDMGT_SNS_SYMBOLIC_PORT_NAME_NOT_REGISTERED 0x20000027
#define SDMGT_SNS_SYMBOLIC_NODE_NAME_NOT_REGISTERED 0x20000028
#define SDMGT_SNS_PORT_TYPE_NOT_REGISTERED 0x20000029
#define SDMGT_SNS_IP_ADDRESS_PORT_NOT_REGISTERED 0x2000002A
#define SDMGT_SNS_FABRIC_PORT_NAME_NOT_REGISTERED 0x2000002B
#define SDMGT_SNS_HARD_ADDRESS_NOT_REGISTERED 0x2000002C
#define SDMGT_SNS_ACCESS_DENIED 0x2000002D
#define SDMGT_SNS_UNACCEPTABLE_PORT_IDENTIFIER 0x2000002E
#define SDMGT_SNS_DATABASE_EMPTY 0x2000002F
#define SDMGT_SNS_NO_OBJECT_REGISTERED_IN_SCOPE 0x20000030

/* Management server platform conditions. */
#define SDMGT_MS_INVALID_WWN 0x20000031
#define SDMGT_MS_PLATFORM_NAME_NOT_EXIST 0x20000032
#define SDMGT_MS_PLATFORM_NAME_ALREADY_EXIST 0x20000033
#define SDMGT_MS_PLATFORM_NODE_NAME_NOT_EXIST 0x20000034
#define SDMGT_MS_PLATFORM_NODE_NAME_ALREADY_EXIST 0x20000035
#define SDMGT_MS_AUTHORIZATION_EXCEPTION 0x20000036
#define SDMGT_MS_NO_RESPONSE 0x20000037

/* SCSI status of the target. */
#define SDMGT_SCSISTAT_CHECK_CONDITION 0x20000040
#define SDMGT_SCSISTAT_CONDITION_MET 0x20000041
#define SDMGT_SCSISTAT_BUSY 0x20000042
#define SDMGT_SCSISTAT_INTERMEDIATE 0x20000043
#define SDMGT_SCSISTAT_INTERMEDIATE_COND_MET 0x20000044
#define SDMGT_SCSISTAT_RESERVATION_CONFLICT 0x20000045
#define SDMGT_SCSISTAT_COMMAND_TERMINATED 0x20000046
#define SDMGT_SCSISTAT_QUEUE_FULL 0x20000047
#define SDMGT_SCSISTAT_UNKNOWN 0x20000049

/* Zone server. */
#define SDMGT_FZS_ZONE_NOT_SUPPORTED 0x20000050
#define SDMGT_FZS_ZONE_SET_NAME_UNKNOWN 0x20000051
#define SDMGT_FZS_NO_ZONE_SET_ACTIVE 0x20000052
#define SDMGT_FZS_ZONE_NAME_UNKNOWN 0x20000053
#define SDMGT_FZS_ZONE_STATE_UNKNOWN 0x20000054
#define SDMGT_FZS_INCORRECT_PAYLOAD_LENGTH 0x20000055
#define SDMGT_FZS_ZONE_SET_TOO_LARGE 0x20000056
#define SDMGT_FZS_DEACTIVE_ZONE_SET_FAILED 0x20000057
#define SDMGT_FZS_REQUEST_NOT_SUPPORTED 0x20000058
#define SDMGT_FZS_CAPABILITY_NOT_SUPPORTED 0x20000059
#define SDMGT_FZS_ZONE_MEMBER_ID_TYPE_NOT_SUPPORTED 0x20000060
#define SDMGT_FZS_INVALID_ZONE_SET_DEFINITION 0x20000061

/* Library, driver, flash and firmware-dump conditions. */
#define SDMGT_STATUS_ERR 0x20000063
#define SDMGT_INVALID_PARAMETER 0x20000064
#define SDMGT_INVALID_HANDLE 0x20000065
#define SDMGT_COMMAND_NOT_SUPPORTED 0x20000066
#define SDMGT_DEVICE_BUSY 0x20000067
#define SDMGT_REQUEST_PENDING 0x20000068
#define SDMGT_REQUEST_SUSPENDED 0x20000069
#define SDMGT_REQUEST_RETRY_PENDING 0x2000006A
#define SDMGT_DATA_OVERRUN 0x2000006B
#define SDMGT_DATA_UNDERRUN 0x2000006C
#define SDMGT_DEV_NOT_FOUND 0x2000006D
#define SDMGT_COPY_ERR 0x2000006E
#define SDMGT_FW_MAILBOX 0x2000006F
#define SDMGT_UNSUPPORTED_SUBCODE 0x20000070
#define SDMGT_UNSUPPORTED_VERSION 0x20000071
#define SDMGT_BUFFER_TOO_SMALL 0x20000072
#define SDMGT_INVALID_REQUEST 0x20000073
#define SDMGT_OUT_OF_MEMORY 0x20000074
#define SDMGT_UNKNOWN 0x20000075
#define SDMGT_INVALID_REGISTRY_SETTING 0x20000076
#define SDMGT_API_BUILT_DATA 0x20000077
#define SDMGT_PERSISTENT_STORAGE_ERROR 0x20000078
#define SDMGT_DEVICE_NOT_READY 0x20000079
#define SDMGT_DEVICE_OFFLINE 0x2000007A
#define SDMGT_HBA_NOT_READY 0x2000007B
#define SDMGT_HBA_QUEUE_FULL 0x2000007C
#define SDMGT_INVALID_CHECKSUM 0x2000007D
#define SDMGT_INVALID_FW_STATE 0x2000007E
#define SDMGT_CANNOT_RESERVE_MUTEX 0x2000007F
#define SDMGT_CANNOT_SET_TARGET_LS 0x20000080
#define SDMGT_CANNOT_GET_TARGET_LS 0x20000081
#define SDMGT_OPT_ROM_CSUM_ERR 0x20000082
#define SDMGT_OPT_ROM_EMPTY_ERR 0x20000083
#define SDMGT_OPT_ROM_SIZE_TOO_BIG 0x20000084
#define SDMGT_OPT_ROM_VER_MISMATCH 0x20000085
#define SDMGT_OPT_ROM_ATTR_MISMATCH 0x20000086
#define SDMGT_OPT_ROM_INCOMPATIBLE_FW 0x20000087
#define SDMGT_OPT_ROM_INVALID_FW 0x20000088
#define SDMGT_INVALID_HBA_PHYSICAL_PATH 0x20000089
#define SDMGT_OPT_ROM_READ_ERR 0x2000008A
#define SDMGT_OPT_ROM_WRITE_ERR 0x2000008B
#define SDMGT_DMA_ERROR 0x20000090
#define SDMGT_TIMEOUT 0x20000091
#define SDMGT_UNEXPECTED_RESET 0x20000092
#define SDMGT_UNSUPPORTED_OS 0x20000093
#define SDMGT_NO_EXEC_PERMISSION 0x20000094
#define SDMGT_INVALID_DRIVER_NAME 0x20000095
#define SDMGT_OS_NAME_NOT_VISIBLE 0x20000096
#define SDMGT_CANNOT_GET_SFP_DATA 0x200000A1
#define SDMGT_ERROR_TRANSFER_SFP_DATA 0x200000A2
#define SDMGT_FLASH_LOCK_SEMAPHORE_ERR 0x200000A3
#define SDMGT_FLASH_RELEASE_SEMAPHORE_ERR 0x200000A4
#define SDMGT_OPTION_ROM_REGION_READ_ONLY 0x200000A5
#define SDMGT_IDC_CONFLICT 0x200000A6
#define SDMGT_IDC_REQ_ERR 0x200000A7
#define SDMGT_NO_FWDUMP 0x200000A8
#define SDMGT_FWDUMP_BUFFER_FULL 0x200000A9
#define SDMGT_FWDUMP_IN_PROGRESS 0x200000AA
#define SDMGT_CANNOT_OPEN_FILE 0x200000AB
#define SDMGT_INVALID_FWDUMP_DATA 0x200000AC
#define SDMGT_REGION_NOT_FOUND 0x200000AD
#define SDMGT_FWDUMP_DISABLED 0x200000AE
#define SDMGT_ELS_REJECT 0x200000B0
#define SDMGT_SESSION_IN_PROGRESS 0x200000C0
#define SDMGT_SESSION_EXPIRED 0x200000C1
#define SDMGT_NO_FLASH_UPDATE_TOKEN 0x200000C2
#define SDMGT_UPDATED_NOT_ACTIVATED 0x20000100
#define SDMGT_DATA_CMP_FAILED 0x20000101
#define SDMGT_FW_TIMEOUT 0x20000102
#define SDMGT_THREAD_CRT_FAILED 0x20000103
#define SDMGT_INVALID_CONFIG 0x20000104
#define SDMGT_ACCESS_DENIED 0x20000105
#define SDMGT_VPD_UPDATE_FAILED 0x20000106
#define SDMGT_VPD_INVALID 0x20000107
#define SDM_OPT_ROM_INVALID_REGION 0x20000109
#define SDMGT_INVALID_FILE_FORMAT 0x2000010A
#define SDMGT_FW_DUMP_GZIP_FILE 0x20000110

/* ---- Adapter, port, driver, firmware and chip properties --------------- */

/* BIValid bits of DEVICENODEPROPERTY. */
#define SDMGT_BI_FW_VALID 0x1
#define SDMGT_BI_EFI_VALID 0x2
#define SDMGT_BI_FCODE_VALID 0x4
#define SDMGT_BI_BIOS_VALID 0x8
#define SDMGT_BI_VPD_SN_VALID 0x10
#define SDMGT_BI_MPI_VALID 0x20
#define SDMGT_BI_PEP_VALID 0x40

/* DEVICEPORTPROPERTY codes. */
#define SDMGT_PORTTYPE_INITIATOR 1
#define SDMGT_PORTTYPE_TARGET 2
#define SDMGT_PORTSTATE_OK 1
#define SDMGT_PORTSTATE_SUSPENDED 2
#define SDMGT_PORTSTATE_LOOP_DOWN 3
#define SDMGT_CONNECTIONMODE_P2P 1
#define SDMGT_CONNECTIONMODE_LOOP 2
#define SDMGT_PORTSPEED_1GBIT 0x1
#define SDMGT_PORTSPEED_2GBIT 0x2
#define SDMGT_PORTSPEED_4GBIT 0x4
#define SDMGT_PORTSPEED_8GBIT 0x8
#define SDMGT_PORTSPEED_10GBIT 0x10
#define SDMGT_PORTSPEED_16GBIT 0x16
#define SDMGT_PORTSPEED_32GBIT 0x32

typedef struct DEVICENODEPROPERTY {
  uint8_t WWN[8];
  char Manufacturer[80];
  char Model[32];
  uint8_t SerialNumber[32];
  char DriverVersion[32];
  char FirmwareVersion[32];
  char OptionRomVersion[32];
  uint16_t NumberOfPorts;
  uint16_t InterfaceType;
  uint32_t DriverAttributes;
  uint32_t FirmwareAttributes;
  uint32_t BIValid;
  uint8_t BIFwVersion[4];
  uint8_t BIEfiVersion[4];
  uint8_t BIFCodeVersion[4];
  uint8_t MpiFwVersion[4];
  uint8_t PepFwVersion[4];
  uint8_t BIMpiFwVersion[4];
  uint8_t BIPepFwVersion[4];
  uint32_t Reserved[24];
} DEVICENODEPROPERTY;

typedef struct DEVICEPORTPROPERTY {
  uint8_t WWN[8];
  uint8_t PortID[3];
  uint8_t PortType;
  uint8_t PortState;
  uint8_t ConnectionMode;
  uint16_t DiscPortCount;
  uint16_t DiscTargetCount;
  char DeviceName[32];
  uint32_t PortSpeed;
  uint16_t LinkState1;
  uint16_t LinkState2;
  uint16_t LinkState3;
  uint16_t LinkState6;
  /* The main library keeps the principal fabric name in bytes 4-11 and the
   * adjacent fabric name in bytes 12-19 of this area. */
  uint32_t Reserved[21];
} DEVICEPORTPROPERTY;

typedef struct DRIVERPROPERTY {
  uint8_t Version[32];
  uint16_t NumberOfBus;
  uint16_t TargetsPerBus;
  uint16_t LunsPerTarget;
  uint32_t MaximumTransferLen;
  uint32_t MaximumDataSegments;
  uint16_t DmaBitAddresses;
  uint16_t IoMapType;
  uint32_t Attributes;
  uint32_t InternalFlags[4];
  uint32_t Reserved[8];
} DRIVERPROPERTY;

typedef struct FIRMWAREPROPERTY {
  /* Bytes 0, 1, 2: major, minor and sub-minor number (not text). */
  uint8_t Version[32];
  uint32_t Attributes;
  uint32_t AttributesExtended;
  uint16_t Reserved[31];
} FIRMWAREPROPERTY;

typedef struct CHIPPROPERTY {
  uint16_t VendorID;
  uint16_t DeviceID;
  uint16_t SubVendorID;
  uint16_t SubSystemID;
  uint16_t PciBusNumber;
  uint16_t PciSlotNumber; /* device in bits 7-3, function in bits 2-0 */
  uint32_t IoAddress;
  uint32_t IoAddressLength;
  uint32_t MemoryAddress;
  uint32_t MemoryAddressLength;
  uint16_t ChipType;
  uint16_t InterruptLevel;
  uint16_t OutMbx[8];
  uint16_t DomainNr;
  uint16_t PcieLinkCap;
  uint16_t PcieLinkStat;
  uint8_t PortNumber;
  uint8_t Reserved1;
  uint32_t Reserved[6];
} CHIPPROPERTY;

/* ---- Discovered ports, targets and port database ----------------------- */

/* SDGetPortDatabase type-mode bits. */
#define SDMGT_DEVDATABASE_TYPEMODE_KNOWN 0x1
#define SDMGT_DEVDATABASE_TYPEMODE_VISIBLE 0x2
#define SDMGT_DEVDATABASE_TYPEMODE_HIDDEN 0x4
#define SDMGT_DEVDATABASE_TYPEMODE_FABRIC 0x8
#define SDMGT_DEVDATABASE_TYPEMODE_LOOP 0x10
#define SDMGT_DEVDATABASE_TYPEMODE_TRUE_NN 0x1000

/* A discovered remote port and a discovered target share one layout. */
typedef struct DISCPORTPROPERTY {
  uint8_t NodeWWN[8];
  uint8_t PortWWN[8];
  uint8_t PortID[3];
  uint16_t BusNumber;
  uint16_t TargetID;
  uint8_t PortType;
  uint8_t PortState;
  uint8_t Local;
  uint8_t ReservedByte;
  uint16_t LoopID;
  uint32_t Reserved[31];
} DISCPORTPROPERTY;
typedef DISCPORTPROPERTY DISCTARGETPROPERTY;

typedef struct TARGETINFORMATION {
  uint16_t BusNumber;
  uint16_t TargetID;
  uint16_t LUN;
  uint32_t Reserved[32];
} TARGETINFORMATION;

/* A target by one of its addresses; AddressType says which member holds it. */
/* AddressType 2: the port name in AddressUsing (the only one accepted). */
#define SDMGT_ADDRESSTYPE_PORT 2

typedef struct DESTINATIONADDRESS {
  uint16_t AddressType;
  union {
    uint8_t NodeWWN[8];
    uint8_t PortWWN[8];
    uint8_t PortID[3];
    struct {
      uint16_t BusNumber;
      uint16_t TargetID;
    } ScsiTarget;
  } AddressUsing;
  uint16_t LunNumber;
} DESTINATIONADDRESS;

typedef struct DEVICEINFOENTRY {
  uint8_t NodeWWN[8];
  uint8_t PortWWN[8];
  uint8_t PortID[3];
  uint8_t ControlFlags;
  TARGETINFORMATION TargetAddress;
  uint32_t DeviceFlags;
  uint16_t LoopID;
  uint16_t BaseLunNumber;
  uint32_t Reserved[32];
} DEVICEINFOENTRY;

/* The caller provides room for as many entries as it wants and passes the
 * whole size in bytes; one entry is declared. */
typedef struct DEVICEINFO {
  uint32_t TotalDevices;
  uint32_t ReturnListEntryCount;
  DEVICEINFOENTRY EntryList[1];
} DEVICEINFO;

/* ---- Statistics ---------------------------------------------------------- */

typedef struct STATISTICS {
  uint32_t ControllerErrorCount;
  uint32_t DeviceErrorCount;
  uint32_t IOCount;
  uint32_t MegabyteCount;
  uint32_t LipResetCount;
  uint32_t InterruptCount;
  uint32_t LinkFailureCount;
  uint32_t LossOfSyncCount;
  uint32_t LossOfSignalCount;
  uint32_t PrimitiveSeqProtocolErrorCount;
  uint32_t InvalidTransmissionWordCount;
  uint32_t InvalidCRCCount;
  uint32_t Reserved[32];
} STATISTICS;

/* The private statistics block the driver defines: 128 words in host order. */
#define SDMGT_PRIV_STATS_BUFSIZE 512

/* Buffer-to-buffer credit recovery of a 32 Gb port. */
#define SDMGT_BBCR_STATUS_DISABLED 0
#define SDMGT_BBCR_STATUS_ENABLED 1
#define SDMGT_BBCR_STATUS_UNKNOWN 2
#define SDMGT_BBCR_STATE_OFFLINE 0
#define SDMGT_BBCR_STATE_ONLINE 1
#define SDMGT_BBCR_REASON_UNKNOWN 0
#define SDMGT_BBCR_REASON_PORT_SPEED 1
#define SDMGT_BBCR_REASON_PEER_PORT 2
#define SDMGT_BBCR_REASON_SWITCH 3
#define SDMGT_BBCR_REASON_LOGIN_REJECT 4
#define SDMGT_BBCR_REASON_LINK_DOWN 5
#define SDMGT_BBCR_REASON_NO_FABRIC 6
#define SDMGT_BBCR_REASON_FW_NOT_READY 7
#define SDMGT_BBCR_REASON_NO_ID 8

typedef struct BBCRDATA {
  uint8_t Status;
  uint8_t State;
  uint8_t ConfiguredBBSCN;
  uint8_t NegotiatedBBSCN;
  uint8_t OfflineReasonCode;
  uint8_t Reserved[11];
} BBCRDATA;

/* ---- Diagnostics: loopback and D-Port ------------------------------------- */

/* TestResult of LOOPBACKSTATUS. */
#define SDMGT_LB_RESULT_COMPLETE 1
#define SDMGT_LB_RESULT_PARAM_ERROR 2
#define SDMGT_LB_RESULT_LOOP_DOWN 3
#define SDMGT_LB_RESULT_ERROR 4
/* CommandSent of LOOPBACKSTATUS. */
#define SDMGT_LB_CMD_LOOPBACK 0
#define SDMGT_LB_CMD_ECHO 1
/* TestOptions bits; the driver gets them as they are. */
#define SDMGT_LB_OPTION_INT_10BIT_PAL 0x00
#define SDMGT_LB_OPTION_INT_1BIT_SER 0x01
#define SDMGT_LB_OPTION_EXT_TEST 0x02
#define SDMGT_LB_OPTION_TX_BUF_SOURCE 0x10
#define SDMGT_LB_OPTION_RX_BUF_TARGET 0x20
#define SDMGT_LB_OPTION_SUPPORT_64BITS 0x40
#define SDMGT_LB_OPTION_STOP_ON_ERROR 0x80

typedef struct LOOPBACKSTATUS {
  uint16_t TestResult;
  uint16_t CRCErrorCount;
  uint16_t DisparityErrorCount;
  uint16_t FrameLengthErrorCount;
  uint16_t LastError1; /* low half of the iteration of the last error */
  uint16_t LastError2; /* high half */
  uint8_t CommandSent;
  uint8_t Reserved1;
  uint16_t Reserved2;
  uint32_t Reserved[31];
} LOOPBACKSTATUS;

/* The result block of a D-Port test. */
#define SDMGT_DPORT_DIAG_BUFSIZE 64

/* ---- Temperature, beacon, SerDes and trace buffer ------------------------- */

typedef struct BOARD_TEMP {
  uint16_t IntTemp;
  uint16_t FracTemp;
  uint32_t Reserved[15];
} BOARD_TEMP;

#define SDMGT_BEACON_ON 0x01ED0017
#define SDMGT_BEACON_OFF 0x01ED00FF
#define SDMGT_BEACON_QUERY 0x01ED0000

/* The SerDes tuning parameters are at most this many bytes. */
#define SERDES_PARAM_SIZE 4096
/* The least a caller of SDGetTraceBuffer provides. */
#define SDMGT_FCE_TRACE_BUFSIZE 0x30000

/* ---- NVRAM variables ----------------------------------------------------- */

/* The settings of a port's NVRAM image, by number. Settings that share a
 * place: NVRAMVarEnableADISC and NVRAMVarEnableFabricAssigWWPN are one bit,
 * so are NVRAMVarTargetInquiryData and NVRAMVarEnableDPort; the two
 * sub-system vendor IDs share one field and the two sub-system device IDs
 * another. */
typedef enum EnumNVRAMVar {
  NVRAMVarId = 0,
  NVRAMVarVersion = 1,
  NVRAMVarRiscVersion = 2,
  NVRAMVarRiscEnableHardLoopID = 3,
  NVRAMVarEnableFairness = 4,
  NVRAMVarEnableFullDuplex = 5,
  NVRAMVarEnableFastPosting = 6,
  NVRAMVarEnableTargetMode = 7,
  NVRAMVarDisableInitiatorMode = 8,
  NVRAMVarEnableADISC = 9,
  NVRAMVarTargetInquiryData = 10,
  NVRAMVarEnablePDBCNotify = 11,
  NVRAMVarNonParticipatingLIP = 12,
  NVRAMVarDescendingSearchLoopID = 13,
  NVRAMVarAcquireLoopIDInLIPA = 14,
  NVRAMVarStopPortQOnFullStatus = 15,
  NVRAMVarFullLoginAfterLIP = 16,
  NVRAMVarNodeNameOption = 17,
  NVRAMVarExtIFWCBEnableBit = 18,
  NVRAMVarFramePayloadSize = 19,
  NVRAMVarMaxIocbAllocation = 20,
  NVRAMVarExecutionThrottle = 21,
  NVRAMVarRetryCount = 22,
  NVRAMVarRetryDelay = 23,
  NVRAMVarPortName0 = 24,
  NVRAMVarPortName1 = 25,
  NVRAMVarPortName2 = 26,
  NVRAMVarPortName3 = 27,
  NVRAMVarPortName4 = 28,
  NVRAMVarPortName5 = 29,
  NVRAMVarPortName6 = 30,
  NVRAMVarPortName7 = 31,
  NVRAMVarAdapterHardLoopID = 32,
  NVRAMVarInquiryData = 33,
  NVRAMVarLoginTimeout = 34,
  NVRAMVarNodeName0 = 35,
  NVRAMVarNodeName1 = 36,
  NVRAMVarNodeName2 = 37,
  NVRAMVarNodeName3 = 38,
  NVRAMVarNodeName4 = 39,
  NVRAMVarNodeName5 = 40,
  NVRAMVarNodeName6 = 41,
  NVRAMVarNodeName7 = 42,
  NVRAMVarTimerOperationMode = 43,
  NVRAMVarInitConfigMode = 44,
  NVRAMVarEnableNonPartOnLIHAFailure = 45,
  NVRAMVarEnableClass2 = 46,
  NVRAMVarEnableAck0 = 47,
  NVRAMVarEnableFCTape = 48,
  NVRAMVarEnableFCConfirm = 49,
  NVRAMVarEnableCRN = 50,
  NVRAMVarNoLogoOnLinkDown = 51,
  NVRAMVarResponseAccumulationTimer = 52,
  NVRAMVarInterruptDelayTimer = 53,
  NVRAMVarEnableReadXfrRdy = 54,
  NVRAMVarFcpRspPayload = 55,
  NVRAMVarRecvOutOfOrderDataBit = 56,
  NVRAMVarDataRate = 57,
  NVRAMVarDisableBIOS = 58,
  NVRAMVarDisableLUNs = 59,
  NVRAMVarEnableSelectableBoot = 60,
  NVRAMVarDisableRISCCodeLoad = 61,
  NVRAMVarSetCacheLineSize1 = 62,
  NVRAMVarPCIParityDisable = 63,
  NVRAMVarEnableExtendedLogging = 64,
  NVRAMVarEnable64BitsAddressing = 65,
  NVRAMVarEnableLIPReset = 66,
  NVRAMVarEnableLIPFullLogin = 67,
  NVRAMVarEnableTargetReset = 68,
  NVRAMVarEnableDatabaseStorage = 69,
  NVRAMVarEnableCacheFlushRead = 70,
  NVRAMVarEnableDatabaseLoad = 71,
  NVRAMVarBootNodeName0 = 72,
  NVRAMVarBootNodeName1 = 73,
  NVRAMVarBootNodeName2 = 74,
  NVRAMVarBootNodeName3 = 75,
  NVRAMVarBootNodeName4 = 76,
  NVRAMVarBootNodeName5 = 77,
  NVRAMVarBootNodeName6 = 78,
  NVRAMVarBootNodeName7 = 79,
  NVRAMVarBootLUNNumber = 80,
  NVRAMVarResetDelay = 81,
  NVRAMVarPortDownRetryCount = 82,
  NVRAMVarMaximumLUNsPerTarget = 83,
  NVRAMVarFcodeBootPortName0 = 84,
  NVRAMVarFcodeBootPortName1 = 85,
  NVRAMVarFcodeBootPortName2 = 86,
  NVRAMVarFcodeBootPortName3 = 87,
  NVRAMVarFcodeBootPortName4 = 88,
  NVRAMVarFcodeBootPortName5 = 89,
  NVRAMVarFcodeBootPortName6 = 90,
  NVRAMVarFcodeBootPortName7 = 91,
  NVRAMVarSelectiveLogin = 92,
  NVRAMVarEnableAltBootDevice = 93,
  NVRAMVarEnableBootOrderList = 94,
  NVRAMVarEnableSelectiveLUN = 95,
  NVRAMVarForceWorldLogin = 96,
  NVRAMVarLinkDownTimeout = 97,
  NVRAMVarAlt1BootPortName0 = 98,
  NVRAMVarAlt1BootPortName1 = 99,
  NVRAMVarAlt1BootPortName2 = 100,
  NVRAMVarAlt1BootPortName3 = 101,
  NVRAMVarAlt1BootPortName4 = 102,
  NVRAMVarAlt1BootPortName5 = 103,
  NVRAMVarAlt1BootPortName6 = 104,
  NVRAMVarAlt1BootPortName7 = 105,
  NVRAMVarAlt1BootLUNNumber = 106,
  NVRAMVarAlt2BootPortName0 = 107,
  NVRAMVarAlt2BootPortName1 = 108,
  NVRAMVarAlt2BootPortName2 = 109,
  NVRAMVarAlt2BootPortName3 = 110,
  NVRAMVarAlt2BootPortName4 = 111,
  NVRAMVarAlt2BootPortName5 = 112,
  NVRAMVarAlt2BootPortName6 = 113,
  NVRAMVarAlt2BootPortName7 = 114,
  NVRAMVarAlt2BootLUNNumber = 115,
  NVRAMVarAlt3BootPortName0 = 116,
  NVRAMVarAlt3BootPortName1 = 117,
  NVRAMVarAlt3BootPortName2 = 118,
  NVRAMVarAlt3BootPortName3 = 119,
  NVRAMVarAlt3BootPortName4 = 120,
  NVRAMVarAlt3BootPortName5 = 121,
  NVRAMVarAlt3BootPortName6 = 122,
  NVRAMVarAlt3BootPortName7 = 123,
  NVRAMVarAlt3BootLUNNumber = 124,
  NVRAMVarSubSystemVendorID0 = 125,
  NVRAMVarSubSystemDeviceID0 = 126,
  NVRAMVarSubSystemVendorID1 = 127,
  NVRAMVarSubSystemDeviceID1 = 128,
  NVRAMVarCheckSum = 129,
  NVRAMVarEnableFabricAssigWWPN = 130,
  NVRAMVarEnableFabricAssgBootLun = 131,
  NVRAMVarEnableDPort = 132,
  NVRAMVarEnd = 133,
} EnumNVRAMVar;

/* ---- Asynchronous events ----------------------------------------------- */

#define AEVENT_CODE_LIP_OCCURRED 1
#define AEVENT_CODE_LINK_UP 2
#define AEVENT_CODE_LINK_DOWN 3
#define AEVENT_CODE_LIP_RESET_OCCURRED 4
#define AEVENT_CODE_SCR_UPDATE 5
#define AEVENT_CODE_DEVICE_UPDATE 6
#define AEVENT_CODE_FIRMWARE_RESTART_DONE 7
#define AEVENT_CODE_DPORT_DIAGNOSIS 8

typedef struct ASYNCEVENT {
  uint32_t EventCode;
  uint32_t Reserved[3];
} ASYNCEVENT;

/* ---- Virtual ports and virtual SANs --------------------------------------- */

/* One of a physical port's 126 virtual-port slots. */
typedef struct VPORT_INFO {
  uint32_t free;
  uint32_t used;
  uint32_t id;
  uint32_t state;
  uint32_t bound;
  uint8_t wwnn[8];
  uint8_t wwpn[8];
} VPORT_INFO;

typedef struct VSAN_INFO {
  uint32_t free;
  uint32_t used;
  uint32_t handle;
  uint32_t id;
  uint32_t vp_count;
  uint32_t reserved;
  uint32_t vp_id[126];
} VSAN_INFO;

typedef uint32_t VPORT_OPTIONS;
/* ---- Flash regions, option-ROM layout and flash updates --------------- */

/* Region codes of the flash layout (one byte in the adapter's table; the API
 * carries them in 32 bits). Some codes have two names. */
#define SDM_OPT_ROM_REGION_NONE 0x00
#define SDM_OPT_ROM_REGION_FW 0x01
#define SDM_OPT_ROM_REGION_ALT_FW 0x02
#define SDM_OPT_ROM_REGION_PH_BIOS_FCODE_EFI_CFW 0x02
#define SDM_OPT_ROM_REGION_PHEFI_PHECFW_PHVPD 0x03
#define SDM_OPT_ROM_REGION_PHBIOS_CFW 0x04
#define SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI_FW 0x05
#define SDM_OPT_ROM_REGION_PHBIOS_FW 0x06
#define SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI 0x07
#define SDM_OPT_ROM_REGION_VPD_HBAPARAM 0x08
#define SDM_OPT_ROM_REGION_FC_ALT_BOOT_CODE 0x09
#define SDM_OPT_ROM_REGION_FC_ALT_BOOT_CODE_EXP 0x0a
#define SDM_OPT_ROM_REGION_ILO_CODEC 0x10
#define SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI_EXP 0x11
#define SDM_OPT_ROM_REGION_FW_EXP 0x12
#define SDM_OPT_ROM_REGION_FW_DATA 0x13
#define SDM_OPT_ROM_REGION_VPD_0 0x14
#define SDM_OPT_ROM_REGION_NVRAM_0 0x15
#define SDM_OPT_ROM_REGION_VPD_1 0x16
#define SDM_OPT_ROM_REGION_NVRAM_1 0x17
#define SDM_OPT_ROM_REGION_NVRAM_EXP 0x18
#define SDM_OPT_ROM_REGION_FEATURE_KEY_MASK 0x19
#define SDM_OPT_ROM_REGION_FDT 0x1a
#define SDM_OPT_ROM_REGION_FDT_EXP 0x1b
#define SDM_OPT_ROM_REGION_FLT 0x1c
#define SDM_OPT_ROM_REGION_HW_ERR_LOG_0 0x1d
#define SDM_OPT_ROM_REGION_HW_ERR_LOG_0_EXP 0x1e
#define SDM_OPT_ROM_REGION_HW_ERR_LOG_1 0x1f
#define SDM_OPT_ROM_REGION_HW_ERR_LOG_1_EXP 0x20
#define SDM_OPT_ROM_REGION_BOOT_LOG 0x21
#define SDM_OPT_ROM_REGION_BOOT_LOG_EXP 0x22
#define SDM_OPT_ROM_REGION_FW_DUMP_0 0x23
#define SDM_OPT_ROM_REGION_FW_DUMP_1 0x24
#define SDM_OPT_ROM_REGION_BOARD_INFO 0x26
#define SDM_OPT_ROM_REGION_NPIV_CONFIG_0 0x29
#define SDM_OPT_ROM_REGION_NPIV_CONFIG_1 0x2a
#define SDM_OPT_ROM_REGION_SERDES 0x2b
#define SDM_OPT_ROM_REGION_NIC_VPD_0 0x2c
#define SDM_OPT_ROM_REGION_NIC_VPD_1 0x2d
#define SDM_OPT_ROM_REGION_NIC_BOOT_CODE 0x2e
#define SDM_OPT_ROM_REGION_GOLDEN_FC_FW 0x2f
#define SDM_OPT_ROM_REGION_FC_VPD_NVRAM_LOGICAL 0x30
#define SDM_OPT_ROM_REGION_HW_EVENT_LOG_LOGICAL 0x31
#define SDM_OPT_ROM_REGION_NIC_VPD_1_DUP 0x32
#define SDM_OPT_ROM_REGION_NIC_PXE_MONOLITHIC 0x33
#define SDM_OPT_ROM_REGION_NVRAM_EXP_1 0x34
#define SDM_OPT_ROM_REGION_NIC_PARAM_0_EXP 0x35
#define SDM_OPT_ROM_REGION_NIC_PARAM_1_EXP 0x36
#define SDM_OPT_ROM_REGION_NIC_PARAM_2_EXP 0x37
#define SDM_OPT_ROM_REGION_NVRAM_EXP_2 0x38
#define SDM_OPT_ROM_REGION_NIC_CONFIG_BKP 0x39
#define SDM_OPT_ROM_REGION_FC_CONFIG_BKP 0x3a
#define SDM_OPT_ROM_REGION_ISCSI_CONFIG_BKP 0x3b
#define SDM_OPT_ROM_REGION_HP_QOS_2 0x3c
#define SDM_OPT_ROM_REGION_HP_QOS_3 0x3d
#define SDM_OPT_ROM_REGION_SPAR_VPD 0x3e
#define SDM_OPT_ROM_REGION_SPAR_VPD_BKP 0x3f
#define SDM_OPT_ROM_REGION_MPI_RISC_FW 0x40
#define SDM_OPT_ROM_REGION_MPI_CONFIG_PARAM 0x41
#define SDM_OPT_ROM_REGION_MPI_FW_USE 0x42
#define SDM_OPT_ROM_REGION_MPI_FW_0_RSVD 0x43
#define SDM_OPT_ROM_REGION_MPI_FW_1_RSVD 0x44
#define SDM_OPT_ROM_REGION_EDC_PHY_FW 0x45
#define SDM_OPT_ROM_REGION_NIC_PARAM_0 0x46
#define SDM_OPT_ROM_REGION_NIC_PARAM_1 0x47
#define SDM_OPT_ROM_REGION_MPI_FW_DUMP_0 0x48
#define SDM_OPT_ROM_REGION_MPI_FW_DUMP_1 0x49
#define SDM_OPT_ROM_REGION_NIC_FW 0x4a
#define SDM_OPT_ROM_REGION_NIC_VPD_NVRAM_LOGICAL 0x4b
#define SDM_OPT_ROM_REGION_VPD_NVRAM_NPIV_LOGICAL 0x4c
#define SDM_OPT_ROM_REGION_FLASH_SERDES_LOGICAL 0x4d
#define SDM_OPT_ROM_REGION_HW_ERROR_BOOT_LOG_LOGICAL 0x4e
#define SDM_OPT_ROM_REGION_ISCSI_BOOT_CODE 0x4f
#define SDM_OPT_ROM_REGION_FC_VPD_0_BKP 0x50
#define SDM_OPT_ROM_REGION_NIC_VPD_2 0x50
#define SDM_OPT_ROM_REGION_FC_NVRAM_0_BKP 0x51
#define SDM_OPT_ROM_REGION_NIC_VPD_3 0x51
#define SDM_OPT_ROM_REGION_FC_VPD_1_BKP 0x52
#define SDM_OPT_ROM_REGION_NIC_PARAM_2 0x52
#define SDM_OPT_ROM_REGION_FC_NVRAM_1_BKP 0x53
#define SDM_OPT_ROM_REGION_NIC_PARAM_3 0x53
#define SDM_OPT_ROM_REGION_VPD_2 0x54
#define SDM_OPT_ROM_REGION_VPD_3 0x55
#define SDM_OPT_ROM_REGION_NVRAM_2 0x56
#define SDM_OPT_ROM_REGION_NVRAM_3 0x57
#define SDM_OPT_ROM_REGION_BKP_FCOE_NVRAM_EXP_1 0x58
#define SDM_OPT_ROM_REGION_BKP_NIC_NVRAM_EXP_1 0x59
#define SDM_OPT_ROM_REGION_BKP_FCOE_NVRAM_EXP_2 0x5a
#define SDM_OPT_ROM_REGION_BKP_FCOE_NVRAM_EXP_0 0x5b
#define SDM_OPT_ROM_REGION_BKP_NIC_NVRAM_EXP_2 0x5c
#define SDM_OPT_ROM_REGION_BKP_NIC_NVRAM_EXP_0 0x5d
#define SDM_OPT_ROM_REGION_ISCSI_DRIVER_PARAM_0 0x60
#define SDM_OPT_ROM_REGION_ISCSI_FW_CNTRL_BLOCK_0 0x61
#define SDM_OPT_ROM_REGION_ISCSI_DEVICE_DATABASE_0 0x62
#define SDM_OPT_ROM_REGION_ISCSI_CHAP_TABLE_0 0x63
#define SDM_OPT_ROM_REGION_ISCSI_CHAP_TABLE_0_RSVD 0x64
#define SDM_OPT_ROM_REGION_ISCSI_PARAM_0 0x65
#define SDM_OPT_ROM_REGION_TRUNKING_PEP_FW 0x66
#define SDM_OPT_ROM_REGION_ALT_TRUNKING_PEP_FW 0x67
#define SDM_OPT_ROM_REGION_ISCSI_DRIVER_PARAM_1 0x68
#define SDM_OPT_ROM_REGION_ISCSI_FW_CNTRL_BLOCK_1 0x69
#define SDM_OPT_ROM_REGION_ISCSI_DEVICE_DATABASE_1 0x6a
#define SDM_OPT_ROM_REGION_ISCSI_CHAP_TABLE_1 0x6b
#define SDM_OPT_ROM_REGION_ISCSI_CHAP_TABLE_1_RSVD 0x6c
#define SDM_OPT_ROM_REGION_ISCSI_PARAM_1 0x6d
#define SDM_OPT_ROM_REGION_ISCSI_DRIVER_USE 0x6e
#define SDM_OPT_ROM_REGION_ISCSI_FACTORY_DEFAULT 0x6f
#define SDM_OPT_ROM_REGION_CRBINIT 0x70
#define SDM_OPT_ROM_REGION_BOARD_CONFIG 0x71
#define SDM_OPT_ROM_REGION_BOOTLOADER 0x72
#define SDM_OPT_ROM_REGION_PEGTUNE 0x73
#define SDM_OPT_ROM_REGION_FW_IMAGE 0x74
#define SDM_OPT_ROM_REGION_FW_IMAGE_BKP 0x75
#define SDM_OPT_ROM_REGION_LLDP_DCBX_PARAM_0 0x76
#define SDM_OPT_ROM_REGION_DRIVER_USE 0x77
#define SDM_OPT_ROM_REGION_BOOT_CODE_0 0x78
#define SDM_OPT_ROM_REGION_BOOT_CODE_1 0x79
#define SDM_OPT_ROM_REGION_BOOT_CODE_2 0x7a
#define SDM_OPT_ROM_REGION_BOOT_CODE_3 0x7b
#define SDM_OPT_ROM_REGION_BOOT_CODE_4 0x7c
#define SDM_OPT_ROM_REGION_BOOT_CODE_5 0x7d
#define SDM_OPT_ROM_REGION_BOOT_CODE_6 0x7e
#define SDM_OPT_ROM_REGION_BOOT_CODE_7 0x7f
#define SDM_OPT_ROM_REGION_USER 0x80
#define SDM_OPT_ROM_REGION_VPD 0x81
#define SDM_OPT_ROM_REGION_LOW_POWER_FW 0x83
#define SDM_OPT_ROM_REGION_APP_USE 0x84
#define SDM_OPT_ROM_REGION_LLDP_DCBX_PARAM_1 0x85
#define SDM_OPT_ROM_REGION_ISCSI_DDB 0x86
#define SDM_OPT_ROM_REGION_HP_QOS_0 0x87
#define SDM_OPT_ROM_REGION_HP_QOS_1 0x88
#define SDM_OPT_ROM_REGION_OEM_USAGE_AREA 0x8c
#define SDM_OPT_ROM_REGION_NIC_PARAM_BKP 0x8e
#define SDM_OPT_ROM_REGION_DEFAULT_NPAR_CONFIG 0x91
#define SDM_OPT_ROM_REGION_NPAR_CAPABILITY 0x92
#define SDM_OPT_ROM_REGION_ACTIVE_NPAR_CONFIG 0x93
#define SDM_OPT_ROM_REGION_ISCSI_PARAM_BKP 0x94
#define SDM_OPT_ROM_REGION_IMAGE_STATUS_0 0x95
#define SDM_OPT_ROM_REGION_IMAGE_STATUS_1 0x96
#define SDM_OPT_ROM_REGION_CNA_FW 0x97
#define SDM_OPT_ROM_REGION_CNA_FW_BKP 0x98
#define SDM_OPT_ROM_REGION_SIGNATURE 0x9e
#define SDM_OPT_ROM_REGION_ALT_SIGNATURE 0x9f
#define SDM_OPT_ROM_REGION_FRU_THERMAL 0xa0
#define SDM_OPT_ROM_REGION_FCOE_BOOTCODE 0xa2
#define SDM_OPT_ROM_REGION_MINIDUMP_TEMPLATE 0xa3
#define SDM_OPT_ROM_REGION_FCOE_FW 0xa4
#define SDM_OPT_ROM_REGION_FW_JUMP_TABLE 0xa5
#define SDM_OPT_ROM_REGION_FEATURE_CONFIG 0xa6
#define SDM_OPT_ROM_REGION_LLDP_DCBX_PARAM_3 0xa7
#define SDM_OPT_ROM_REGION_LLDP_DCBX_PARAM_4 0xa8
#define SDM_OPT_ROM_REGION_FCOE_VPD_0 0xa9
#define SDM_OPT_ROM_REGION_FCOE_NVRAM_0 0xaa
#define SDM_OPT_ROM_REGION_FCOE_VPD_1 0xab
#define SDM_OPT_ROM_REGION_FCOE_NVRAM_1 0xac
#define SDM_OPT_ROM_REGION_FCOE_VPD_0_BKP 0xad
#define SDM_OPT_ROM_REGION_FCOE_NVRAM_0_BKP 0xae
#define SDM_OPT_ROM_REGION_FCOE_VPD_1_BKP 0xaf
#define SDM_OPT_ROM_REGION_FCOE_NVRAM_1_BKP 0xb0
#define SDM_OPT_ROM_REGION_RESET_INITIALIZATION 0xb1
#define SDM_OPT_ROM_REGION_FCOE_THRU_NIC_VPD_0 0xb2
#define SDM_OPT_ROM_REGION_FCOE_THRU_NIC_NVRAM_0 0xb3
#define SDM_OPT_ROM_REGION_FCOE_THRU_NIC_VPD_1 0xb4
#define SDM_OPT_ROM_REGION_FCOE_THRU_NIC_NVRAM_1 0xb5
#define SDM_OPT_ROM_REGION_ISCSI_VPD_0 0xb6
#define SDM_OPT_ROM_REGION_ISCSI_NVRAM_0 0xb7
#define SDM_OPT_ROM_REGION_ISCSI_VPD_1 0xb8
#define SDM_OPT_ROM_REGION_ISCSI_NVRAM_1 0xb9
#define SDM_OPT_ROM_REGION_FC_BOARD_CONFIG 0xba
#define SDM_OPT_ROM_REGION_FC_BOARD_CONFIG_BKP 0xbb
#define SDM_OPT_ROM_REGION_CNA_NVRAM 0xbc
#define SDM_OPT_ROM_REGION_FC_BOARD_CONFIG_EXP 0xbd
#define SDM_OPT_ROM_REGION_CRBINIT_EXP 0xbe
#define SDM_OPT_ROM_REGION_FCOE_NVRAM_BKP_EXP 0xbf
#define SDM_OPT_ROM_REGION_NVRAM_BKP_EXP 0xc0
#define SDM_OPT_ROM_REGION_FCOE_NPIV_CONFIG_0 0xc2
#define SDM_OPT_ROM_REGION_FCOE_NPIV_CONFIG_1 0xc3
#define SDM_OPT_ROM_REGION_FCOE_FW_BKP 0xc4
#define SDM_OPT_ROM_REGION_WINDOWS_BOOTCODE_DEBUG_USE 0xc5
#define SDM_OPT_ROM_REGION_COMMON_FCOE_VPD 0xc6
#define SDM_OPT_ROM_REGION_COMMON_ISCSI_VPD 0xc7
#define SDM_OPT_ROM_REGION_NIC_BOOTCODE_EXP 0xc8
#define SDM_OPT_ROM_REGION_FCOE_BOOTCODE_EXP 0xc9
#define SDM_OPT_ROM_REGION_MAIN_JUMP_TABLE 0xce
#define SDM_OPT_ROM_REGION_PEP_BOARD_CONFIG 0xcf
#define SDM_OPT_ROM_REGION_FW_PRELOAD_TABLE 0xd0
#define SDM_OPT_ROM_REGION_PEP_FW 0xd1
#define SDM_OPT_ROM_REGION_PEP_SOFTROM_FW 0xd2
#define SDM_OPT_ROM_REGION_MPI_FW 0xd3
#define SDM_OPT_ROM_REGION_FC_VPD_2 0xd4
#define SDM_OPT_ROM_REGION_FC_NVRAM_2 0xd5
#define SDM_OPT_ROM_REGION_FC_VPD_3 0xd6
#define SDM_OPT_ROM_REGION_FC_NVRAM_3 0xd7
#define SDM_OPT_ROM_REGION_FC_VPD_2_BKP 0xd8
#define SDM_OPT_ROM_REGION_FC_NVRAM_2_BKP 0xd9
#define SDM_OPT_ROM_REGION_FC_VPD_3_BKP 0xda
#define SDM_OPT_ROM_REGION_FC_NVRAM_3_BKP 0xdb
#define SDM_OPT_ROM_REGION_ALT_BOOTLOADER 0xe6
#define SDM_OPT_ROM_REGION_ISCSI_IFCB_BKP 0xe7
#define SDM_OPT_ROM_REGION_ALT_RESET_INIT 0xe8
#define SDM_OPT_ROM_REGION_ALT_MINIDUMP_TEMPLATE 0xe9
#define SDM_OPT_ROM_REGION_ALT_NIC_BOOTCODE 0xea
#define SDM_OPT_ROM_REGION_ALT_FCOE_BOOTCODE 0xeb
#define SDM_OPT_ROM_REGION_ALT_ISCSI_BOOTCODE 0xec
#define SDM_OPT_ROM_REGION_10GBT_PHY_FW 0xed
#define SDM_OPT_ROM_REGION_ALT_10GBT_PHY_FW 0xef
#define SDM_OPT_ROM_REGION_ALT_MPI_FW 0xf0
#define SDM_OPT_ROM_REGION_ALT_PEP_FW 0xf1
#define SDM_OPT_ROM_REGION_ALL 0xff
#define SDM_OPT_ROM_REGION_INVALID 0xffffffffU

/* One region of the adapter's flash. */
typedef struct SDM_OPT_ROM_REGION {
  uint32_t Region;
  uint32_t Size;
} SDM_OPT_ROM_REGION;

/* NoOfRegions: on entry the capacity of the caller's Region array, on return
 * the number of regions. The caller sizes Region; one element is declared. */
typedef struct SDM_OPT_ROM_LAYOUT {
  uint32_t Size;
  uint32_t NoOfRegions;
  SDM_OPT_ROM_REGION Region[1];
} SDM_OPT_ROM_LAYOUT;

/* Location of a version: the running copy or the one in flash. */
#define SDM_REGION_LOCATION_FLASH 0
#define SDM_REGION_LOCATION_RUNNING 1

typedef struct REGIONVERSION {
  uint16_t Region;
  uint16_t SubRegion; /* the PCI code type of a boot image */
  uint16_t Location;
  uint16_t VersionLength;
  uint8_t Version[8];
  uint8_t Reserved[8];
} REGIONVERSION;

/* The caller zeroes Length and provides room for the entries it wants (the
 * converged version list fills up to 7); one element is declared. */
typedef struct ADAPTERREGIONVERSION {
  uint32_t Length;
  uint32_t Reserved;
  REGIONVERSION RegionVersion[1];
} ADAPTERREGIONVERSION;

/* Flash-update capability bits; this library reports only the online one. */
#define SDMGT_FLASH_CAP_HW_STRAP 0x1ULL
#define SDMGT_FLASH_CAP_ADP_SECURE_UPDATE 0x2ULL
#define SDMGT_FLASH_CAP_ONLINE_FW_UPDATE 0x4ULL
#define SDMGT_FLASH_CAP_FW_SECURE_UPDATE 0x8ULL

/* ---- Port table of the main library -------------------------------------- */

/* The main library indexes this exported table by record. The library writes
 * only features of record 0, at every completed load. */
#define ZV_API_PRIV_DATA_COUNT 32
#define SYSFS_SUPPORTED 0x20
#define LARGE_LUN_SUPPORTED 0x40

typedef struct zvapi_priv_db_t {
  char phys_path[80];
  char model[16];
  int32_t oshandle;
  uint32_t apihandle;
  uint32_t open_cnt;
  uint16_t drvr_inst;
  uint16_t host_no;
  uint32_t drvr_attr;
  uint8_t wwnn[8];
  uint8_t wwpn[8];
  uint8_t port_id[4];
  uint32_t port_cnt;
  uint32_t features;
  uint16_t vendor_id;
  uint16_t device_id;
  uint16_t ssvendor_id;
  uint16_t ssdevice_id;
  char serial_num[32];
} zvapi_priv_db_t;

/* ---- Layouts every deliverable shares ---------------------------------- */

#define ZV_SDM_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

static_assert(sizeof(DEVICENODEPROPERTY) == 388, "DEVICENODEPROPERTY");
ZV_SDM_AT(DEVICENODEPROPERTY, Manufacturer, 8);
ZV_SDM_AT(DEVICENODEPROPERTY, Model, 88);
ZV_SDM_AT(DEVICENODEPROPERTY, SerialNumber, 120);
ZV_SDM_AT(DEVICENODEPROPERTY, DriverVersion, 152);
ZV_SDM_AT(DEVICENODEPROPERTY, FirmwareVersion, 184);
ZV_SDM_AT(DEVICENODEPROPERTY, OptionRomVersion, 216);
ZV_SDM_AT(DEVICENODEPROPERTY, NumberOfPorts, 248);
ZV_SDM_AT(DEVICENODEPROPERTY, InterfaceType, 250);
ZV_SDM_AT(DEVICENODEPROPERTY, DriverAttributes, 252);
ZV_SDM_AT(DEVICENODEPROPERTY, FirmwareAttributes, 256);
ZV_SDM_AT(DEVICENODEPROPERTY, BIValid, 260);
ZV_SDM_AT(DEVICENODEPROPERTY, BIFwVersion, 264);
ZV_SDM_AT(DEVICENODEPROPERTY, BIEfiVersion, 268);
ZV_SDM_AT(DEVICENODEPROPERTY, BIFCodeVersion, 272);
ZV_SDM_AT(DEVICENODEPROPERTY, MpiFwVersion, 276);
ZV_SDM_AT(DEVICENODEPROPERTY, PepFwVersion, 280);
ZV_SDM_AT(DEVICENODEPROPERTY, BIMpiFwVersion, 284);
ZV_SDM_AT(DEVICENODEPROPERTY, BIPepFwVersion, 288);
ZV_SDM_AT(DEVICENODEPROPERTY, Reserved, 292);

static_assert(sizeof(DEVICEPORTPROPERTY) == 148, "DEVICEPORTPROPERTY");
ZV_SDM_AT(DEVICEPORTPROPERTY, PortID, 8);
ZV_SDM_AT(DEVICEPORTPROPERTY, PortType, 11);
ZV_SDM_AT(DEVICEPORTPROPERTY, PortState, 12);
ZV_SDM_AT(DEVICEPORTPROPERTY, ConnectionMode, 13);
ZV_SDM_AT(DEVICEPORTPROPERTY, DiscPortCount, 14);
ZV_SDM_AT(DEVICEPORTPROPERTY, DiscTargetCount, 16);
ZV_SDM_AT(DEVICEPORTPROPERTY, DeviceName, 18);
ZV_SDM_AT(DEVICEPORTPROPERTY, PortSpeed, 52);
ZV_SDM_AT(DEVICEPORTPROPERTY, LinkState1, 56);
ZV_SDM_AT(DEVICEPORTPROPERTY, LinkState2, 58);
ZV_SDM_AT(DEVICEPORTPROPERTY, LinkState3, 60);
ZV_SDM_AT(DEVICEPORTPROPERTY, LinkState6, 62);
ZV_SDM_AT(DEVICEPORTPROPERTY, Reserved, 64);

static_assert(sizeof(DRIVERPROPERTY) == 104, "DRIVERPROPERTY");
ZV_SDM_AT(DRIVERPROPERTY, NumberOfBus, 32);
ZV_SDM_AT(DRIVERPROPERTY, TargetsPerBus, 34);
ZV_SDM_AT(DRIVERPROPERTY, LunsPerTarget, 36);
ZV_SDM_AT(DRIVERPROPERTY, MaximumTransferLen, 40);
ZV_SDM_AT(DRIVERPROPERTY, MaximumDataSegments, 44);
ZV_SDM_AT(DRIVERPROPERTY, DmaBitAddresses, 48);
ZV_SDM_AT(DRIVERPROPERTY, IoMapType, 50);
ZV_SDM_AT(DRIVERPROPERTY, Attributes, 52);
ZV_SDM_AT(DRIVERPROPERTY, InternalFlags, 56);
ZV_SDM_AT(DRIVERPROPERTY, Reserved, 72);

static_assert(sizeof(FIRMWAREPROPERTY) == 104, "FIRMWAREPROPERTY");
ZV_SDM_AT(FIRMWAREPROPERTY, Attributes, 32);
ZV_SDM_AT(FIRMWAREPROPERTY, AttributesExtended, 36);
ZV_SDM_AT(FIRMWAREPROPERTY, Reserved, 40);

static_assert(sizeof(CHIPPROPERTY) == 80, "CHIPPROPERTY");
ZV_SDM_AT(CHIPPROPERTY, DeviceID, 2);
ZV_SDM_AT(CHIPPROPERTY, SubVendorID, 4);
ZV_SDM_AT(CHIPPROPERTY, SubSystemID, 6);
ZV_SDM_AT(CHIPPROPERTY, PciBusNumber, 8);
ZV_SDM_AT(CHIPPROPERTY, PciSlotNumber, 10);
ZV_SDM_AT(CHIPPROPERTY, IoAddress, 12);
ZV_SDM_AT(CHIPPROPERTY, IoAddressLength, 16);
ZV_SDM_AT(CHIPPROPERTY, MemoryAddress, 20);
ZV_SDM_AT(CHIPPROPERTY, MemoryAddressLength, 24);
ZV_SDM_AT(CHIPPROPERTY, ChipType, 28);
ZV_SDM_AT(CHIPPROPERTY, InterruptLevel, 30);
ZV_SDM_AT(CHIPPROPERTY, OutMbx, 32);
ZV_SDM_AT(CHIPPROPERTY, DomainNr, 48);
ZV_SDM_AT(CHIPPROPERTY, PcieLinkCap, 50);
ZV_SDM_AT(CHIPPROPERTY, PcieLinkStat, 52);
ZV_SDM_AT(CHIPPROPERTY, PortNumber, 54);
ZV_SDM_AT(CHIPPROPERTY, Reserved1, 55);
ZV_SDM_AT(CHIPPROPERTY, Reserved, 56);

static_assert(sizeof(DISCPORTPROPERTY) == 156, "DISCPORTPROPERTY");
ZV_SDM_AT(DISCPORTPROPERTY, PortWWN, 8);
ZV_SDM_AT(DISCPORTPROPERTY, PortID, 16);
ZV_SDM_AT(DISCPORTPROPERTY, BusNumber, 20);
ZV_SDM_AT(DISCPORTPROPERTY, TargetID, 22);
ZV_SDM_AT(DISCPORTPROPERTY, PortType, 24);
ZV_SDM_AT(DISCPORTPROPERTY, PortState, 25);
ZV_SDM_AT(DISCPORTPROPERTY, Local, 26);
ZV_SDM_AT(DISCPORTPROPERTY, ReservedByte, 27);
ZV_SDM_AT(DISCPORTPROPERTY, LoopID, 28);
ZV_SDM_AT(DISCPORTPROPERTY, Reserved, 32);

static_assert(sizeof(TARGETINFORMATION) == 136, "TARGETINFORMATION");
ZV_SDM_AT(TARGETINFORMATION, TargetID, 2);
ZV_SDM_AT(TARGETINFORMATION, LUN, 4);
ZV_SDM_AT(TARGETINFORMATION, Reserved, 8);

static_assert(sizeof(DESTINATIONADDRESS) == 12, "DESTINATIONADDRESS");
ZV_SDM_AT(DESTINATIONADDRESS, AddressUsing, 2);
ZV_SDM_AT(DESTINATIONADDRESS, LunNumber, 10);

static_assert(sizeof(DEVICEINFOENTRY) == 292, "DEVICEINFOENTRY");
ZV_SDM_AT(DEVICEINFOENTRY, PortWWN, 8);
ZV_SDM_AT(DEVICEINFOENTRY, PortID, 16);
ZV_SDM_AT(DEVICEINFOENTRY, ControlFlags, 19);
ZV_SDM_AT(DEVICEINFOENTRY, TargetAddress, 20);
ZV_SDM_AT(DEVICEINFOENTRY, DeviceFlags, 156);
ZV_SDM_AT(DEVICEINFOENTRY, LoopID, 160);
ZV_SDM_AT(DEVICEINFOENTRY, BaseLunNumber, 162);
ZV_SDM_AT(DEVICEINFOENTRY, Reserved, 164);

static_assert(sizeof(DEVICEINFO) == 300, "DEVICEINFO");
ZV_SDM_AT(DEVICEINFO, ReturnListEntryCount, 4);
ZV_SDM_AT(DEVICEINFO, EntryList, 8);

static_assert(sizeof(STATISTICS) == 176, "STATISTICS");
ZV_SDM_AT(STATISTICS, InterruptCount, 20);
ZV_SDM_AT(STATISTICS, InvalidCRCCount, 44);
ZV_SDM_AT(STATISTICS, Reserved, 48);

static_assert(sizeof(ASYNCEVENT) == 16, "ASYNCEVENT");
static_assert(sizeof(VPORT_INFO) == 36, "VPORT_INFO");
ZV_SDM_AT(VPORT_INFO, wwnn, 20);
ZV_SDM_AT(VPORT_INFO, wwpn, 28);
static_assert(sizeof(VSAN_INFO) == 528, "VSAN_INFO");
ZV_SDM_AT(VSAN_INFO, vp_id, 24);
static_assert(sizeof(SDM_OPT_ROM_REGION) == 8, "SDM_OPT_ROM_REGION");
static_assert(sizeof(SDM_OPT_ROM_LAYOUT) == 16, "SDM_OPT_ROM_LAYOUT");
ZV_SDM_AT(SDM_OPT_ROM_LAYOUT, NoOfRegions, 4);
ZV_SDM_AT(SDM_OPT_ROM_LAYOUT, Region, 8);

static_assert(sizeof(REGIONVERSION) == 24, "REGIONVERSION");
ZV_SDM_AT(REGIONVERSION, SubRegion, 2);
ZV_SDM_AT(REGIONVERSION, Location, 4);
ZV_SDM_AT(REGIONVERSION, VersionLength, 6);
ZV_SDM_AT(REGIONVERSION, Version, 8);
ZV_SDM_AT(REGIONVERSION, Reserved, 16);
static_assert(sizeof(ADAPTERREGIONVERSION) == 32, "ADAPTERREGIONVERSION");
ZV_SDM_AT(ADAPTERREGIONVERSION, RegionVersion, 8);


static_assert(sizeof(BBCRDATA) == 16, "BBCRDATA");
ZV_SDM_AT(BBCRDATA, OfflineReasonCode, 4);
ZV_SDM_AT(BBCRDATA, Reserved, 5);

static_assert(sizeof(LOOPBACKSTATUS) == 140, "LOOPBACKSTATUS");
ZV_SDM_AT(LOOPBACKSTATUS, CRCErrorCount, 2);
ZV_SDM_AT(LOOPBACKSTATUS, DisparityErrorCount, 4);
ZV_SDM_AT(LOOPBACKSTATUS, FrameLengthErrorCount, 6);
ZV_SDM_AT(LOOPBACKSTATUS, LastError1, 8);
ZV_SDM_AT(LOOPBACKSTATUS, LastError2, 10);
ZV_SDM_AT(LOOPBACKSTATUS, CommandSent, 12);
ZV_SDM_AT(LOOPBACKSTATUS, Reserved2, 14);
ZV_SDM_AT(LOOPBACKSTATUS, Reserved, 16);

static_assert(sizeof(BOARD_TEMP) == 64, "BOARD_TEMP");
ZV_SDM_AT(BOARD_TEMP, FracTemp, 2);
ZV_SDM_AT(BOARD_TEMP, Reserved, 4);

static_assert(sizeof(zvapi_priv_db_t) == 184, "zvapi_priv_db_t");
ZV_SDM_AT(zvapi_priv_db_t, model, 80);
ZV_SDM_AT(zvapi_priv_db_t, oshandle, 96);
ZV_SDM_AT(zvapi_priv_db_t, apihandle, 100);
ZV_SDM_AT(zvapi_priv_db_t, open_cnt, 104);
ZV_SDM_AT(zvapi_priv_db_t, drvr_inst, 108);
ZV_SDM_AT(zvapi_priv_db_t, host_no, 110);
ZV_SDM_AT(zvapi_priv_db_t, drvr_attr, 112);
ZV_SDM_AT(zvapi_priv_db_t, wwnn, 116);
ZV_SDM_AT(zvapi_priv_db_t, wwpn, 124);
ZV_SDM_AT(zvapi_priv_db_t, port_id, 132);
ZV_SDM_AT(zvapi_priv_db_t, port_cnt, 136);
ZV_SDM_AT(zvapi_priv_db_t, features, 140);
ZV_SDM_AT(zvapi_priv_db_t, vendor_id, 144);
ZV_SDM_AT(zvapi_priv_db_t, device_id, 146);
ZV_SDM_AT(zvapi_priv_db_t, ssvendor_id, 148);
ZV_SDM_AT(zvapi_priv_db_t, ssdevice_id, 150);
ZV_SDM_AT(zvapi_priv_db_t, serial_num, 152);

#undef ZV_SDM_AT

/* ---- Status translation and texts --------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* Driver status and detail status of a callback record to a
 * device-management status. */
ZV_EXPORT SDMGT_STATUS SDXlateSDMErr(uint32_t ext_stat, uint32_t ext_dstat);

/* The English text of a status. Codes without a text of their own are
 * formatted into one buffer shared by every caller and thread: copy the
 * text at once if it is needed later. Never null. */
ZV_EXPORT const char* SDGetErrorString(SDMGT_STATUS ErrorCode);

/* The regions of the port's flash layout. HbaDevPortNum is not used. */
ZV_EXPORT SDMGT_STATUS SDGetOptionRomLayout(int Device, uint16_t HbaDevPortNum, SDM_OPT_ROM_LAYOUT* pLayout);
/* The whole content of one region; BufferSize must hold it. */
ZV_EXPORT SDMGT_STATUS SDGetOptionRomEx(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t BufferSize,
                                        uint32_t Region);

/* Online firmware update on the 27xx family: the capability, the new
 * firmware's attributes, the update window (a token valid for 900 seconds)
 * and the activation. HbaDevPortNum is not used. */
ZV_EXPORT SDMGT_STATUS SDGetFlashUpdateCapabilities(int Device, uint16_t HbaDevPortNum, uint64_t* pCapabilities);
ZV_EXPORT SDMGT_STATUS SDSendFlashUpdateFWAttributes(int Device, uint16_t HbaDevPortNum, uint64_t Attributes,
                                                     uint32_t OutageDuration);
ZV_EXPORT SDMGT_STATUS SDStartFlashUpdate(int Device, uint16_t HbaDevPortNum, int32_t* pToken);
ZV_EXPORT SDMGT_STATUS SDEndFlashUpdate(int Device, uint16_t HbaDevPortNum, int32_t Token);
ZV_EXPORT SDMGT_STATUS SDOnlineActivateFlashUpdate(int Device, uint16_t HbaDevPortNum);

/* ---- Library version and port table ------------------------------------- */

/* Writes the version text into pVersion (at most VersionSize bytes, cut to
 * fit and terminated when there is room) and returns the version number,
 * 0x01030B00. Needs no load. */
ZV_EXPORT uint32_t SDGetVersion(char* pVersion, uint32_t VersionSize);

ZV_EXPORT extern zvapi_priv_db_t api_priv_data[ZV_API_PRIV_DATA_COUNT];

/* Kept for the main library's driver-configuration code: traces and returns
 * null whatever the instance; it writes nothing. */
ZV_EXPORT zvapi_priv_db_t* check_handle(uint32_t instance);

/* ---- Statistics and counters -------------------------------------------- */
/* HbaDevPortNum is accepted and not used by the calls of this and the next
 * two sections. A failed call leaves the caller's records as they were,
 * except for the sizes it names. */

/* Fills the eleven counters of the port; InterruptCount and Reserved keep
 * what the caller put there. */
ZV_EXPORT SDMGT_STATUS SDGetStatistics(int32_t Device, uint16_t HbaDevPortNum, STATISTICS* pStatistics);
/* The same counters as the port keeps them for one remote port, named by its
 * port name (AddressType SDMGT_ADDRESSTYPE_PORT only). */
ZV_EXPORT SDMGT_STATUS SDGetStatisticsFC(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                         STATISTICS* pStatistics);
ZV_EXPORT SDMGT_STATUS SDGetPortStatisticsFC(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                             STATISTICS* pStatistics);
ZV_EXPORT SDMGT_STATUS SDResetStatistics(int32_t Device, uint16_t HbaDevPortNum);
/* Copy the driver's private statistics block into the first
 * SDMGT_PRIV_STATS_BUFSIZE bytes of pBuffer. */
ZV_EXPORT SDMGT_STATUS SDGetPrivStats(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t BufferSize);
ZV_EXPORT SDMGT_STATUS SDGetPrivStatsEx(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer,
                                        uint32_t BufferSize, uint16_t Option);
/* Physical ports of the 32 Gb chips only. */
ZV_EXPORT SDMGT_STATUS SDGetBBCRData(int32_t Device, uint16_t HbaDevPortNum, BBCRDATA* pBbcr);

/* ---- Diagnostics ---------------------------------------------------------- */
/* Both block the calling thread for the whole test: 20 seconds more per
 * firmware reset a loopback needs, at least 90 seconds a D-Port test. */

/* Sends pTxBuffer through the loop NumberOfIteration times; 0 when the
 * driver took the test, whose verdict is in pLoopbackStatus. Buffers hold at
 * most 65536 bytes. */
ZV_EXPORT SDMGT_STATUS SDRunDiagLoopbackEx(int32_t Device, uint16_t HbaDevPortNum, uint16_t TestOptions,
                                           uint8_t* pTxBuffer, uint32_t TxBufferSize, uint8_t* pRxBuffer,
                                           uint32_t RxBufferSize, uint32_t NumberOfIteration,
                                           LOOPBACKSTATUS* pLoopbackStatus);
ZV_EXPORT SDMGT_STATUS SDRunDiagLoopback(int32_t Device, uint16_t HbaDevPortNum, uint16_t TestOptions,
                                         uint8_t* pTxBuffer, uint16_t TxBufferSize, uint8_t* pRxBuffer,
                                         uint16_t RxBufferSize, uint16_t NumberOfIteration,
                                         LOOPBACKSTATUS* pLoopbackStatus);
/* Runs the D-Port test and copies its SDMGT_DPORT_DIAG_BUFSIZE-byte result;
 * a missing or short buffer gets the size it needs in *pResultBufSize. */
ZV_EXPORT SDMGT_STATUS SDRunDportDiag(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pResultBuf,
                                      uint32_t* pResultBufSize);

/* ---- Temperature, beacon, SerDes, trace buffer and firmware dump ---------- */

/* Writes IntTemp and FracTemp; size is that of *ptemp. */
ZV_EXPORT SDMGT_STATUS SDGetBoardTemp(int32_t Device, uint16_t HbaDevPortNum, BOARD_TEMP* ptemp, uint16_t size);
/* The beacon mode as the driver has it, SDMGT_BEACON_ON or _OFF. */
ZV_EXPORT SDMGT_STATUS SDGetBeaconControl(int32_t Device, uint32_t* pUpdateMode);
/* Hands the mode to the driver unchanged; physical ports only. */
ZV_EXPORT SDMGT_STATUS SDUpdateBeaconControl(int32_t Device, uint32_t UpdateMode);
/* Copies at most SERDES_PARAM_SIZE bytes of the SerDes parameters. */
ZV_EXPORT SDMGT_STATUS SDReadSerdesParams(int32_t Device, uint8_t* pserdes, uint32_t pserdes_size);
ZV_EXPORT SDMGT_STATUS SDGetFCSerDesRegister(int32_t Device, uint16_t HbaDevPortNum, uint16_t SerDesRegAddr,
                                             uint16_t* pData);
ZV_EXPORT SDMGT_STATUS SDSetFCSerDesRegister(int32_t Device, uint16_t HbaDevPortNum, uint16_t SerDesRegAddr,
                                             uint16_t Data);
ZV_EXPORT SDMGT_STATUS SDGetFCSerDesRegisterEx(int32_t Device, uint16_t HbaDevPortNum, uint32_t SerDesRegAddr,
                                               uint32_t* pData);
ZV_EXPORT SDMGT_STATUS SDSetFCSerDesRegisterEx(int32_t Device, uint16_t HbaDevPortNum, uint32_t SerDesRegAddr,
                                               uint32_t Data);
/* The firmware's event trace; *size is that of buffer, at least
 * SDMGT_FCE_TRACE_BUFSIZE (a smaller one gets that size back with
 * SDMGT_BUFFER_TOO_SMALL), and grows to the trace's length when the trace
 * does not fit. */
ZV_EXPORT SDMGT_STATUS SDGetTraceBuffer(int32_t Device, uint8_t* buffer, uint32_t* size);
/* The firmware dump into pBuffer of *BufferSize bytes; on success
 * *BufferSize is the dump's length. A size smaller than the dump gets
 * SDMGT_BUFFER_TOO_SMALL with the dump's length, so a caller asks first with
 * no buffer and size 0; a null buffer is never written. */
ZV_EXPORT SDMGT_STATUS SDGetFwDump(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* BufferSize);

#ifdef __cplusplus
}
#endif

/* ---- Device count, open and close ---------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* The number of port instances: the highest listed instance number and 1,
 * counting a port the load left out before it; loads the library when it is
 * not loaded (0 when the load fails) and never unloads it. */
ZV_EXPORT uint32_t SDGetNumberOfAdapters(void);
/* Opens the port of instance number Instance (loading the library first
 * when needed) and stores its handle, Instance + 1, into *Device. Opening an
 * open port keeps its handle. A number below the count whose port the load
 * left out answers SDMGT_HBA_NOT_READY; one past the ports
 * SDMGT_DEV_NOT_FOUND. */
ZV_EXPORT SDMGT_STATUS SDOpenDevice(uint32_t Instance, int32_t* Device);
/* Closes one open of the port; the last close of the last open port unloads
 * the library, and every handle then names no port until the next load. 0
 * at once when no port is open. */
ZV_EXPORT SDMGT_STATUS SDCloseDevice(int32_t Device);

/* ---- Adapter, port, driver, firmware and chip properties ------------------
 * Each fills only the fields it names: zero the record first. A handle that
 * names no open port gives SDMGT_INVALID_HANDLE (node, port) or
 * SDMGT_DEV_NOT_FOUND (driver, firmware, chip); a port without a hardware
 * record gives SDMGT_COMMAND_NOT_SUPPORTED where the hardware record is read
 * (node, firmware, chip). */

ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceNodeProperty(int32_t Device, DEVICENODEPROPERTY* phba_node_user);
/* hba_port_num is not used: the handle names the port. */
ZV_EXPORT SDMGT_STATUS SDGetHbaDevicePortProperty(int32_t Device, uint16_t hba_port_num,
                                                  DEVICEPORTPROPERTY* phba_port_user);
ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceDriverProperty(int32_t Device, DRIVERPROPERTY* pDriverProperty);
ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceFirmwareProperty(int32_t Device, FIRMWAREPROPERTY* pFWProperty);
/* From the adapter's record as the load found it; no driver call. */
ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceChipProperty(int32_t Device, CHIPPROPERTY* pChipProperty);

#ifdef __cplusplus
}
#endif

/* ---- Asynchronous events and entry points without support ---------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the port for events with the driver and turns reporting on. */
ZV_EXPORT SDMGT_STATUS SDEnableAen(int32_t Device);
/* Turns reporting off in this process; the driver is not told. */
ZV_EXPORT SDMGT_STATUS SDDisableAen(int32_t Device);
/* Takes the port's queued events, oldest first, as many as pAEvents holds
 * (AEventBufSize bytes; at most 64); the rest stay queued for the next
 * call. Only EventCode is written, and only for events that have an API
 * code. */
ZV_EXPORT SDMGT_STATUS SDGetAen(int32_t Device, ASYNCEVENT* pAEvents, uint32_t AEventBufSize,
                                uint32_t* pAEventCount);

/* The platform has no driver support for these: each answers
 * SDMGT_COMMAND_NOT_SUPPORTED and touches none of its arguments. */
ZV_EXPORT SDMGT_STATUS SDGetHbaDevicePortLunMask(int32_t Device, uint16_t HbaDevPortNum,
                                                 TARGETINFORMATION* pTargetInfo, uint32_t Size, void* pBuffer,
                                                 uint32_t Action);
ZV_EXPORT SDMGT_STATUS SDUpdateHbaDevicePortLunMask(int32_t Device, uint16_t HbaDevPortNum,
                                                    TARGETINFORMATION* pTargetInfo, uint32_t Size, void* pBuffer,
                                                    uint32_t Action);
ZV_EXPORT SDMGT_STATUS SDGetPositionalMap(int32_t Device, uint16_t HbaDevPortNum, void* pPositionalMap,
                                          uint32_t MapSize);
ZV_EXPORT SDMGT_STATUS SDSetMgmtAddress(int32_t Device, void* pMgmtAddr);
ZV_EXPORT SDMGT_STATUS SDGetMgmtAddress(int32_t Device, void* pRespBuffer, uint32_t RespBufferSize);
ZV_EXPORT SDMGT_STATUS SDGetDriverParameters(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer);
ZV_EXPORT SDMGT_STATUS SDGetFirmWare(int32_t Device, uint16_t HbaDevPortNum, uint32_t Size, void* pBuffer);
ZV_EXPORT SDMGT_STATUS SDGetFirmWareParameter(int32_t Device, uint16_t HbaDevPortNum, uint32_t Size, void* pBuffer);
ZV_EXPORT SDMGT_STATUS SDGetFlash(int32_t Device, uint16_t HbaDevPortNum, uint32_t Size, void* pBuffer);
ZV_EXPORT SDMGT_STATUS SDMapScsiTargetToVolumes(uint16_t HbaDevPortNum, TARGETINFORMATION* pTargetInfo,
                                                void* pVolumes, uint32_t VolumeSize);
ZV_EXPORT SDMGT_STATUS SDEnableDebugTrace(int32_t* pDevice, const char* pFileName, uint32_t TraceFlags);
ZV_EXPORT SDMGT_STATUS SDGetFirmwareCode(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer, uint32_t BufferSize);
ZV_EXPORT SDMGT_STATUS SDMapVolumeToScsiTarget(void* pVolume, uint16_t* pHbaDevPortNum,
                                               TARGETINFORMATION* pTargetInfo);
ZV_EXPORT SDMGT_STATUS SDGetFirmwareParameters(int32_t Device, uint16_t HbaDevPortNum, void* pFirmwareNVRam);
ZV_EXPORT SDMGT_STATUS SDSendElsRnid(int32_t Device, void* pFabricAddress, uint32_t NIDFormat, void* pRspBuffer,
                                     uint32_t RspBufferSize);
ZV_EXPORT SDMGT_STATUS SDSwapTargetDevice(int32_t Device, DEVICEINFOENTRY* pExistDeviceEntryInfo,
                                          DEVICEINFOENTRY* pNewDeviceEntryInfo);
ZV_EXPORT SDMGT_STATUS SDGetOptionRomOffset(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer,
                                            uint32_t BufferSize, uint32_t Offset);
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomOffset(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer,
                                               uint32_t BufferSize, uint32_t Offset);
ZV_EXPORT SDMGT_STATUS SDSetLunUdevName(int32_t Device, uint16_t HbaDevPortNum, uint16_t TargetId, uint16_t LunId,
                                        char* pUdevName);
ZV_EXPORT SDMGT_STATUS SDDeleteLunUdevName(int32_t Device, uint16_t HbaDevPortNum, uint16_t TargetId,
                                           uint16_t LunId, char* pUdevName);
ZV_EXPORT SDMGT_STATUS SDGetLunUdevName(int32_t Device, uint16_t HbaDevPortNum, uint16_t TargetId, uint16_t LunId,
                                        char* pUdevName);
ZV_EXPORT SDMGT_STATUS SDGetOptionRom(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer, uint32_t BufferSize);
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRom(int32_t Device, uint16_t HbaDevPortNum, void* pBuffer, uint32_t BufferSize);
ZV_EXPORT SDMGT_STATUS zva_get_os_device_name_by_handle(int32_t Device, uint16_t tgtid, uint16_t lunid,
                                                        char* devname);
ZV_EXPORT SDMGT_STATUS SDDiagIO(int32_t Device, void* pdata, uint32_t Size, void* presp, uint32_t Resp_size,
                                uint32_t Threads, uint32_t Iterations, uint32_t DataCheckFlag);
ZV_EXPORT SDMGT_STATUS SDEnableSmartSANFC(int32_t Device, uint16_t HbaDevPortNum);
ZV_EXPORT SDMGT_STATUS SDDisableSmartSANFC(int32_t Device, uint16_t HbaDevPortNum);
ZV_EXPORT SDMGT_STATUS SDGetSmartSANStatusFC(int32_t Device, uint16_t HbaDevPortNum, void* pSmartSANStatus);

/* Virtual ports and virtual SANs: no driver support either. */
ZV_EXPORT SDMGT_STATUS SDVportGetinfo(int32_t Device, uint32_t vp_id, VPORT_INFO* vport_info);
ZV_EXPORT SDMGT_STATUS SDCreateVport(int32_t Device, const uint8_t* vp_wwnn, const uint8_t* vp_wwpn,
                                     uint32_t options, int32_t* vport_handle);
ZV_EXPORT SDMGT_STATUS SDDeleteVport(int32_t Device, uint32_t vp_id);
ZV_EXPORT SDMGT_STATUS SDVportCreate(int32_t device, const uint8_t* wwnn, const uint8_t* wwpn, VPORT_OPTIONS options,
                                     uint32_t* vp_id);
ZV_EXPORT SDMGT_STATUS SDVportDelete(int32_t device, uint32_t vp_id);
ZV_EXPORT SDMGT_STATUS SDVportModify(int32_t device, uint32_t vp_id, VPORT_OPTIONS options);
ZV_EXPORT SDMGT_STATUS SDVsanCreate(int32_t device, uint32_t* vf_id);
ZV_EXPORT SDMGT_STATUS SDVsanDelete(int32_t device, uint32_t vf_id);
ZV_EXPORT SDMGT_STATUS SDVsanBind(int32_t device, uint32_t vf_id, uint32_t vp_id);
ZV_EXPORT SDMGT_STATUS SDVsanUnbind(int32_t device, uint32_t vf_id, uint32_t vp_id);
ZV_EXPORT SDMGT_STATUS SDVsanGetinfo(int32_t device, uint32_t instance, VSAN_INFO* info);

/* The older ioctl-based interface: every call reports failure (1), writes
 * nothing, and its callers give up. */
ZV_EXPORT uint32_t zvapi_init_ext_ioctl_n(uint16_t subcmd, uint16_t inst, void* req_ptr, uint32_t req_len,
                                          void* resp_ptr, uint32_t resp_len, void* pdb, void* pext);
ZV_EXPORT uint32_t zvapi_init_ext_ioctl_o(uint16_t subcmd, uint16_t inst, void* req_ptr, uint32_t req_len,
                                          void* resp_ptr, uint32_t resp_len, void* pdb, void* pext);
ZV_EXPORT int32_t sdm_ioctl(int fd, int req, void* pext, void* inst);
ZV_EXPORT int32_t zvapi_get_api_inst_by_handle(int32_t handle, uint16_t* api_idx);
ZV_EXPORT int32_t zvapi_get_driver_specifics(int32_t handle, void* pdb, uint8_t* pdata, uint32_t* pext);

#ifdef __cplusplus
}
#endif

/* ---- Discovered ports, SCSI, CT and ELS pass-through --------------------- */
/* ---- NVRAM image ----------------------------------------------------------- */

/* The NVRAM image of every chip family this library serves. */
#define SDMGT_NVRAM_SIZE 512
/* Mode of the NVRAM calls; accepted and not used. */
#define SDMGT_NVRAM_ACCESS_MODE_HARDWARE 1
#define SDMGT_NVRAM_ACCESS_MODE_DRIVER 2
#define SDMGT_NVRAM_ACCESS_MODE_ALL 3

#ifdef __cplusplus
extern "C" {
#endif

/* One discovered remote port, or one discovered target, by index (the low 16
 * bits of the number). HbaDevPortNum and GetType are not used. Local,
 * ReservedByte and Reserved are never written; the port query leaves
 * PortType as it was for a device that is not a plain initiator or target.
 * An offline target that is no longer configured gives
 * SDMGT_DEV_NOT_FOUND. */
ZV_EXPORT SDMGT_STATUS SDGetDiscPortProperty(int32_t Device, uint16_t HbaDevPortNum, uint32_t DiscPortNum,
                                             uint32_t GetType, DISCPORTPROPERTY* pDiscPortProperty);
ZV_EXPORT SDMGT_STATUS SDGetDiscTargetProperty(int32_t Device, uint16_t HbaDevPortNum, uint32_t DiscTargetNum,
                                               uint32_t GetType, DISCTARGETPROPERTY* pDiscTargetProperty);
/* Every device the driver knows, whatever TypeMode says: as many entries as
 * DeviceInfoSize bytes hold (at least sizeof(DEVICEINFO)); TotalDevices
 * tells how many there are, and SDMGT_BUFFER_TOO_SMALL that some did not
 * fit. */
ZV_EXPORT SDMGT_STATUS SDGetPortDatabase(int32_t Device, uint16_t TypeMode, DEVICEINFO* pDeviceInfo,
                                         uint32_t DeviceInfoSize);

/* Any CDB of up to 16 bytes to bus 0, TargetID, LUN; data goes one way, so
 * give a request or a response buffer, not both. The sense buffer is cleared
 * first and receives the target's sense data on a check condition. */
ZV_EXPORT SDMGT_STATUS SDSendScsiPassThru(int32_t Device, TARGETINFORMATION* pTargetInfo, uint8_t* pCdbBuf,
                                          uint32_t ValidCdbLen, void* pReqBuf, uint32_t ReqBufSize, void* pRespBuf,
                                          uint32_t RespBufSize, void* pSenseBuf, uint32_t SenseBufSize);
/* The same to the LUN LunNumber of the target whose port name pDestAddr gives
 * (AddressType SDMGT_ADDRESSTYPE_PORT only); commands without data are
 * sent too. */
ZV_EXPORT SDMGT_STATUS SDSendScsiPassThruFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, uint8_t* pCdbBuf,
                                            uint32_t ValidCdbLen, void* pReqBuf, uint32_t ReqBufSize, void* pRespBuf,
                                            uint32_t RespBufSize, void* pSenseBuf, uint32_t SenseBufSize);
/* Standard INQUIRY, READ CAPACITY (10) and REPORT LUNS. When the target
 * refuses REPORT LUNS with ILLEGAL REQUEST the LUNs are found by probing the
 * first 256 (the caller's LUN field is the probe's and holds the last LUN
 * probed afterwards), the list is built in pRespBuf, whole entries only, and
 * the result is SDMGT_API_BUILT_DATA. */
ZV_EXPORT SDMGT_STATUS SDSendScsiInquiryCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pResp,
                                            uint32_t RespSize, void* pSense, uint32_t SenseSize);
ZV_EXPORT SDMGT_STATUS SDSendScsiInquiryCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pResp,
                                              uint32_t RespSize, void* pSense, uint32_t SenseSize);
ZV_EXPORT SDMGT_STATUS SDSendScsiReadCapacityCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pResp,
                                                 uint32_t RespSize, void* pSense, uint32_t SenseSize);
ZV_EXPORT SDMGT_STATUS SDSendScsiReadCapacityCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pResp,
                                                   uint32_t RespSize, void* pSense, uint32_t SenseSize);
ZV_EXPORT SDMGT_STATUS SDSendScsiReportLunsCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pRespBuf,
                                               uint32_t RespBufSize, void* pSense, uint32_t SenseSize);
ZV_EXPORT SDMGT_STATUS SDSendScsiReportLunsCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pRespBuf,
                                                 uint32_t RespBufSize, void* pSense, uint32_t SenseSize);

/* A generic-services request to the fabric; the port must be up on a fabric.
 * The response length is not handed back. */
ZV_EXPORT SDMGT_STATUS SDSendCTPassThru(int32_t Device, void* pReqBuffer, uint32_t ReqBufferSize, void* pRespBuffer,
                                        uint32_t RespBufferSize);
/* An ELS ECHO of ReqDataSize bytes (equal to *pRespDataSize) to the target
 * port pTargetAddr names by port name. An LS_RJT gives SDMGT_ELS_REJECT with
 * the reply code, reason, explanation and vendor byte at bytes 0, 5, 6 and 7
 * of pRespData (those within *pRespDataSize), and *pRespDataSize cut to 8. */
ZV_EXPORT SDMGT_STATUS SDSendElsEcho(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                     void* pReqData, uint32_t ReqDataSize, void* pRespData, uint32_t* pRespDataSize);
/* Reads the port's NVRAM image: at most 512 bytes of BufferSize. A busy
 * driver or flash is asked again, 20 seconds apart, up to 11 times.
 * HbaDevPortNum and Mode are not used. */
ZV_EXPORT SDMGT_STATUS SDGetNVRam(int Device, uint16_t HbaDevPortNum, uint32_t Mode, uint8_t* pBuffer,
                                  uint32_t BufferSize);
/* Writes the port's NVRAM image. Where the image is a flash region the last
 * whole word of pBuffer becomes the checksum, BufferSize must be the
 * region's size, and the region is reset unless DisableReset is set; where
 * the driver keeps it the image goes as built (at most 512 bytes). */
ZV_EXPORT SDMGT_STATUS SDUpdateNVRam(int Device, uint16_t DisableReset, uint32_t Mode, uint8_t* pBuffer,
                                     uint32_t BufferSize);
/* One setting of a 512-byte image the caller holds: its value, or
 * SDMGT_DEV_NOT_FOUND (in the same result) when Device does not resolve. */
ZV_EXPORT uint32_t SDGetVariableValue(int Device, uint8_t* pNVRam, EnumNVRAMVar parmNumber);
/* Stores dwSetValue into one setting of the caller's image; the checksum
 * word is left as it is. */
ZV_EXPORT SDMGT_STATUS SDSetVariableValue(int Device, uint8_t* pNVRam, EnumNVRAMVar parmNumber,
                                          uint32_t dwSetValue);

#ifdef __cplusplus
}
#endif

/* ---- VPD and transceivers ------------------------------------------------- */

/* VPD image: 1024 bytes on the chips 0x0101, 0x8021, 0x8031 and 0x8044. */
#define SDM_VPD_SIZE 512
#define SDM_VPD_SIZE_1K 1024

/* The two SFF-8472 pages of a transceiver: identification (I2C device 0xA0)
 * and diagnostics (0xA2). */
#define SFP_DEV_SIZE 256
typedef struct SD_SFP_DATA {
  uint8_t SFPDataA0[SFP_DEV_SIZE];
  uint8_t SFPDataA2[SFP_DEV_SIZE];
} SD_SFP_DATA;
static_assert(sizeof(SD_SFP_DATA) == 512, "SD_SFP_DATA");

#ifdef __cplusplus
extern "C" {
#endif

/* Copies at most *pBufferSize bytes of the port's VPD into pBuffer;
 * *pBufferSize is not changed. */
ZV_EXPORT SDMGT_STATUS SDGetVpd(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* pBufferSize);
/* Writes *pBufferSize bytes (at most 512) of VPD through the driver; chips
 * whose VPD is a flash region refuse. */
ZV_EXPORT SDMGT_STATUS SDUpdateVpd(int Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* pBufferSize);
/* Reads or writes the low 16 bits of BufferSize bytes of I2C device DevAddr
 * from DataAddr on, in pieces of 64; Options goes to the driver unchanged.
 * pExitParam is not used. */
ZV_EXPORT SDMGT_STATUS SDReadSFPData(int Device, uint16_t HbaDevPortNum, uint16_t DevAddr, uint8_t* pBuffer,
                                     uint32_t BufferSize, uint16_t DataAddr, uint16_t Options, void* pExitParam);
ZV_EXPORT SDMGT_STATUS SDWriteSFPData(int Device, uint16_t HbaDevPortNum, uint16_t DevAddr, const uint8_t* pBuffer,
                                      uint32_t BufferSize, uint16_t DataAddr, uint16_t Options, void* pExitParam);
/* Both transceiver pages; BufferSize at least 512. pBuffer is written only
 * when both pages were read. */
ZV_EXPORT SDMGT_STATUS SDGetSFPData(int Device, uint16_t HbaDevPortNum, SD_SFP_DATA* pBuffer, uint32_t BufferSize);

#ifdef __cplusplus
}
#endif

/* ---- Option-ROM region writes ---------------------------------------------- */

#ifdef __cplusplus
extern "C" {
#endif

/* Writes one flash region from pBuffer. Boot-code and firmware regions keep
 * the adapter's subsystem vendor ID and BIOS NVRAM defaults (edited into
 * pBuffer), are doubled on the 25xx family and refresh the versions in VPD
 * and FRU. */
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx(int Device, uint16_t DisableReset, uint8_t* pBuffer, uint32_t BufferSize,
                                           uint32_t Region);
/* Writes any writable region unchanged; on the 27xx family with online
 * update on, firmware regions need an open update window. */
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx2(int Device, uint16_t DisableReset, uint8_t* pBuffer,
                                            uint32_t BufferSize, uint32_t Region);

#ifdef __cplusplus
}
#endif

/* ---- Converged ports and the FCoE engine ------------------------------------ */

/* Operations of SDGetCnaPortData. */
#define READ_CNA_GET_ID_DATA 0x01
#define READ_CNA_DCBX_PARAM 0x02
#define READ_ADAPTER_VERSIONS 0x03

/* FabricParam: the VN_Port's MAC address was given by the fabric. */
#define SDMGT_MAC_ADDR_MODE_FPMA 0x8000

/* The least room a DCBX request takes, and the most the driver hands over. */
#define SDMGT_CNA_DCBX_MIN_SIZE 64
#define SDMGT_CNA_DATA_BLOCK_SIZE 4096

/* Operations of SDAlderMgt; only the information request is served. */
#define INT_SC_ALDER_RESET 1
#define INT_SC_ALDER_GET_FW_VERSION 2
#define INT_SC_ALDER_UPDATE_FW 3
#define INT_SC_ALDER_MANAGE_INFO 4

typedef struct CNAPORTPROPERTY {
  uint16_t VLanId;
  uint8_t VNPortMACAddress[6];
  uint16_t FabricParam;
  uint16_t Reserved0;
  uint32_t Reserved[29];
} CNAPORTPROPERTY;

typedef struct ALDER_RESET {
  uint16_t Flags;
  uint16_t Reserved;
} ALDER_RESET;

typedef struct ALDER_GET_FW_VERSION {
  uint32_t FwVersion;
} ALDER_GET_FW_VERSION;

typedef struct ALDER_UPDATE_FW {
  uint16_t Flags;
  uint16_t Reserved;
  uint32_t TotalByteCount;
  uint8_t* pFwDataBytes;
} ALDER_UPDATE_FW;

typedef union ALDER_ACCESS_PARAMETERS {
  struct {
    uint32_t StartingAddr;
    uint32_t Reserved2;
    uint32_t Reserved3;
  } AlderMemory;
  struct {
    uint32_t ConfigParamID;
    uint32_t ConfigParamData0;
    uint32_t ConfigParamData1;
  } AlderConfig;
  struct {
    uint32_t InfoDataType;
    uint32_t InfoContext;
    uint32_t Reserved;
  } AlderInfo;
} ALDER_ACCESS_PARAMETERS;

typedef struct ALDER_MANAGE_INFO {
  uint16_t Operation;
  uint16_t Reserved;
  ALDER_ACCESS_PARAMETERS Parameters;
  uint32_t TotalByteCount;
  uint8_t* pDataBytes;
} ALDER_MANAGE_INFO;

typedef union SD_ALDER_MGT {
  ALDER_RESET AlderReset;
  ALDER_GET_FW_VERSION AlderGetFwVer;
  ALDER_UPDATE_FW AlderUpdateFw;
  ALDER_MANAGE_INFO AlderManageInfo;
} SD_ALDER_MGT;

static_assert(sizeof(CNAPORTPROPERTY) == 128, "CNAPORTPROPERTY");
static_assert(offsetof(CNAPORTPROPERTY, VNPortMACAddress) == 2, "CNAPORTPROPERTY.VNPortMACAddress");
static_assert(offsetof(CNAPORTPROPERTY, FabricParam) == 8, "CNAPORTPROPERTY.FabricParam");
static_assert(offsetof(CNAPORTPROPERTY, Reserved) == 12, "CNAPORTPROPERTY.Reserved");
static_assert(sizeof(ALDER_ACCESS_PARAMETERS) == 12, "ALDER_ACCESS_PARAMETERS");
#ifdef __i386__
static_assert(sizeof(SD_ALDER_MGT) == 24, "SD_ALDER_MGT");
static_assert(offsetof(ALDER_MANAGE_INFO, Parameters) == 4, "ALDER_MANAGE_INFO.Parameters");
static_assert(offsetof(ALDER_MANAGE_INFO, TotalByteCount) == 16, "ALDER_MANAGE_INFO.TotalByteCount");
static_assert(offsetof(ALDER_MANAGE_INFO, pDataBytes) == 20, "ALDER_MANAGE_INFO.pDataBytes");
static_assert(offsetof(ALDER_UPDATE_FW, pFwDataBytes) == 8, "ALDER_UPDATE_FW.pFwDataBytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Converged data of a port of the chips 0x0101, 0x8001, 0x8021, 0x8031 and
 * 0x8044. *pCnaPortDataSize is the buffer's size: exactly
 * sizeof(CNAPORTPROPERTY) for the identity; at least 64 for the DCBX block,
 * and on success the bytes copied (at most 4096); for the version list
 * 8 + 24 per version, unchanged on success. A size that is too small gets
 * SDMGT_BUFFER_TOO_SMALL with the size needed. CnaDevPortNum is not used. */
ZV_EXPORT SDMGT_STATUS SDGetCnaPortData(int Device, uint16_t CnaDevPortNum, uint32_t Operation, void* pCnaPortData,
                                        uint32_t* pCnaPortDataSize);
/* The FCoE engine's information request: the 4096-byte statistics block into
 * pDataBytes (TotalByteCount at least 4096), whatever the request names.
 * Every other operation gives SDMGT_INVALID_PARAMETER. */
ZV_EXPORT SDMGT_STATUS SDAlderMgt(int Device, uint16_t Operation, SD_ALDER_MGT* pParameters);

#ifdef __cplusplus
}
#endif

/* ---- QoS and target link speed -------------------------------------------- */

#define SDMGT_QOS_TYPE_PRIORITY 1
#define SDMGT_QOS_TYPE_BANDWIDTH 2
#define SDMGT_QOS_STATUS_NO_VPORT 0
#define SDMGT_QOS_STATUS_ACTIVE 1
#define SDMGT_QOS_STATUS_NO_CONFIG 2
#define SDMGT_QOS_VENDOR_HP 1
#define SDMGT_QOS_VENDOR_ZV 2

typedef struct SDM_QOS_ENTRY {
  uint8_t Type;
  uint8_t Val;
  uint8_t Status; /* filled by SDGetQoS */
  uint8_t Reserved;
  uint8_t WWPN[8];
  uint8_t Reserved1[20];
} SDM_QOS_ENTRY;

/* NumEntries entries follow; the caller sizes the record, one is declared. */
typedef struct SDM_QOS_CONFIG {
  uint16_t NumEntries;
  uint16_t QoSVendor;
  SDM_QOS_ENTRY Entry[1];
} SDM_QOS_CONFIG;

static_assert(sizeof(SDM_QOS_ENTRY) == 32, "SDM_QOS_ENTRY");
static_assert(offsetof(SDM_QOS_ENTRY, WWPN) == 4, "SDM_QOS_ENTRY.WWPN");
static_assert(offsetof(SDM_QOS_ENTRY, Reserved1) == 12, "SDM_QOS_ENTRY.Reserved1");
static_assert(sizeof(SDM_QOS_CONFIG) == 36, "SDM_QOS_CONFIG");
static_assert(offsetof(SDM_QOS_CONFIG, Entry) == 4, "SDM_QOS_CONFIG.Entry");

#ifdef __cplusplus
extern "C" {
#endif

/* The port's QoS configuration as the driver holds it. NumEntries is the
 * room of pQoS on entry; a room too small gets SDMGT_BUFFER_TOO_SMALL and
 * the number needed. Physical ports of 0x2031, 0x2071, 0x2261, 0x2271 and
 * 0x8031 with a writable QoS region only, as for the write. */
ZV_EXPORT SDMGT_STATUS SDGetQoS(int Device, SDM_QOS_CONFIG* pQoS);
/* Writes the configuration into the port's QoS flash region and has the
 * driver reload it. */
ZV_EXPORT SDMGT_STATUS SDSetQoS(int Device, SDM_QOS_CONFIG* pQoS);
/* The iiDMA speed towards the target port pTargetAddr names by port name
 * (AddressType SDMGT_ADDRESSTYPE_PORT only), one of the SDMGT_PORTSPEED_
 * codes; an answer that is none of them leaves *pIDMALinkSpeed as it was.
 * HbaDevPortNum is not used. */
ZV_EXPORT SDMGT_STATUS SDGetTargetIDMALinkSpeed(int Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                                uint32_t* pIDMALinkSpeed);
ZV_EXPORT SDMGT_STATUS SDSetTargetIDMALinkSpeed(int Device, uint16_t HbaDevPortNum, uint32_t Mode,
                                                DESTINATIONADDRESS* pTargetAddr, uint32_t iDMALinkSpeed);

#ifdef __cplusplus
}
#endif

#endif /* ZV_FCDRV_SDMAPI_H */
