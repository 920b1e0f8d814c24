#pragma once
// The flash-update library as its users see it: status codes, the per-device
// callback row a user registers, the flash layout table its callback hands
// back, and the entry points. Plain C records: they cross library boundaries.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZVFU_STATUS;

enum {
  ZVFU_STATUS_SUCCESS = 0,
  ZVFU_STATUS_FAIL = 1,
  ZVFU_STATUS_UNKNOWN_DEVICE = 2,
  ZVFU_STATUS_UNKNOWN_CHIP = 3,
  ZVFU_STATUS_MALLOC_ERROR = 4,
  ZVFU_STATUS_INCORRECT_FLASH_IMAGE = 5,
  ZVFU_STATUS_ILT_SIGNATURE_MISMATCH = 6,
  ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE = 7,
  ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE = 8,
  ZVFU_STATUS_VALIDATE_FLASH_IMAGE = 9,
  ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE = 10,
  ZVFU_STATUS_ERROR_UPDATE_PEGTUNE_REGION = 11,
  ZVFU_STATUS_UPDATED_NOT_ACTIVATED = 12,
  ZVFU_STATUS_CORRUPTED_VPD = 13,
  ZVFU_STATUS_BLANK_VPD = 14,
  ZVFU_STATUS_INVALID_VPD_DATA = 15,
  ZVFU_STATUS_ERROR_RETRIEVE_VPD = 16,
  ZVFU_STATUS_BAD_CHECKSUM_VPD = 17,
  ZVFU_STATUS_ERROR_READ_FLT_IMAGE = 18,
  ZVFU_STATUS_ERROR_UPDATE_BOOT_CODE_REGION = 19,
  ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION = 20,
  ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION = 21,
  ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION = 22,
  ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION = 23,
  ZVFU_STATUS_ERROR_UPDATE_FIRMWARE_REGION = 24,
  ZVFU_STATUS_CORRUPT_ILT = 25,
  ZVFU_STATUS_INCORRECT_CHIP_VERSION = 26,
  ZVFU_STATUS_INVALID_PARAMETER = 27,
  ZVFU_STATUS_REGION_NOT_FOUND = 28,
  ZVFU_STATUS_ERROR_UPDATE_FC_BOOT_CODE_REGION = 29,
  ZVFU_STATUS_ERROR_UPDATE_FC_FIRMWARE_REGION = 30,
  ZVFU_STATUS_ERROR_UPDATE_FCOE_FIRMWARE_REGION = 31,
  ZVFU_STATUS_ERROR_VALIDATE_BOOT_CODE = 32,
  ZVFU_STATUS_ERROR_UPDATE_VPD_REGION = 33,
  ZVFU_STATUS_ERROR_UPDATE_MINIDUMP_TEMPLATE_REGION = 34,
  ZVFU_STATUS_ERROR_UPDATE_RESET_SEQUENCE_REGION = 35,
  ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH = 36,
  ZVFU_STATUS_ERROR_READ_FLASH = 37
};

// One row of the card's list of flash regions.
typedef struct __attribute__((packed)) zvfu_flash_layout_table_region {
  uint32_t Region;
  uint32_t Size;
} zvfu_flash_layout_table_region;

// Built by the user's layout callback: Size is 8 + 8 per row. The rows follow
// the two counters; the library reads only as many as the reported byte size
// holds.
typedef struct __attribute__((packed)) ZVFU_FLASH_LAYOUT_TABLE {
  uint32_t Size;
  uint32_t NoOfRegions;
  zvfu_flash_layout_table_region Region[1];
} ZVFU_FLASH_LAYOUT_TABLE;

typedef ZVFU_STATUS (*zvfuReadFlashRegion_t)(void* portID, uint32_t region, uint32_t bufLen, uint8_t* buf);
typedef ZVFU_STATUS (*zvfuWriteFlashRegion_t)(void* portID, uint32_t region, uint32_t bufLen, uint8_t* buf);
// Allocates the table with malloc; the library frees it.
typedef ZVFU_STATUS (*zvfuGetFlashLayoutTable_t)(void* portID, ZVFU_FLASH_LAYOUT_TABLE** ppFLT, uint32_t* pFltSize);
// Levels: 0 debug, 1 information, 2 warning, 3 error.
typedef void (*zvfuLogMsg_t)(int32_t loglevel, const char* text);
typedef ZVFU_STATUS (*zvfuGetRunningFirmwareVersion_t)(void* portID, uint32_t* pMajor, uint32_t* pMinor,
                                                       uint32_t* pSub);

// One registered PCI device ID and the callbacks that reach its flash.
typedef struct DEVICE_UPDATE_FUNCTIONS {
  uint32_t deviceID;
  zvfuReadFlashRegion_t zvfuReadFlashRegion;
  zvfuWriteFlashRegion_t zvfuWriteFlashRegion;
  zvfuGetFlashLayoutTable_t zvfuGetFlashLayoutTable;
  zvfuLogMsg_t zvfuLogMsg;
  zvfuGetRunningFirmwareVersion_t zvfuGetRunningFirmwareVersion;
} DEVICE_UPDATE_FUNCTIONS;

// The adapter's identity as the update flows hand it on, by value.
typedef struct __attribute__((packed)) zvfuHbaIdentifiers {
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t deviceNumber;
  uint32_t region;
  uint32_t bufSize;
  uint16_t deviceKXC;
  uint16_t chipRev;
  uint32_t reserved1;
  char acHBAModel[256];
  uint32_t reserved2[256];
} zvfuHbaIdentifiers;

// Progress of an update; the family flows choose the values.
typedef void (*ZVFU_UPDATE_STATUS_HANDLER)(int32_t progress);

// One keyword of an adapter's VPD as the version reports show it: "00" stands
// for the identifier string. Every text is NUL-terminated.
typedef struct ZVFU_VPD_ENTRY {
  char Tag[4];
  char FieldData[128];
  char Description[81];
} ZVFU_VPD_ENTRY;

#define ZVFU_VPD_MAX_ENTRIES 30

typedef struct ZVFU_VPD_INFO {
  uint32_t NumEntries;
  ZVFU_VPD_ENTRY Entries[ZVFU_VPD_MAX_ENTRIES];
} ZVFU_VPD_INFO;

// The versions of every flash component, of a file or of a card, as texts.
// A text the library does not fill stays empty.
#define ZVFU_VERSION_TEXT 24
typedef struct ZVFU_FW_IMAGE_VERSIONS {
  char MultiBootVersion[ZVFU_VERSION_TEXT];
  char MultiBootVersionF2[ZVFU_VERSION_TEXT];
  char FCFirmwareVersion[ZVFU_VERSION_TEXT];
  char FCoEFirmwareVersion[ZVFU_VERSION_TEXT];
  char NICFirmwareVersion[ZVFU_VERSION_TEXT];
  char NicBiosBoot[ZVFU_VERSION_TEXT];
  char NicFCodeBoot[ZVFU_VERSION_TEXT];
  char NicEFIBoot[ZVFU_VERSION_TEXT];
  char FCBiosBoot[ZVFU_VERSION_TEXT];
  char FCFCodeBoot[ZVFU_VERSION_TEXT];
  char FCEFIBoot[ZVFU_VERSION_TEXT];
  char FCoEBiosBoot[ZVFU_VERSION_TEXT];
  char FCoEFCodeBoot[ZVFU_VERSION_TEXT];
  char FCoEEFIBoot[ZVFU_VERSION_TEXT];
  char iSCSIBiosBoot[ZVFU_VERSION_TEXT];
  char iSCSIFCodeBoot[ZVFU_VERSION_TEXT];
  char iSCSIEFIBoot[ZVFU_VERSION_TEXT];
  char CRBInit[ZVFU_VERSION_TEXT];
  char PegTune[ZVFU_VERSION_TEXT];
  char BootLoader[ZVFU_VERSION_TEXT];
} ZVFU_FW_IMAGE_VERSIONS;

// One adapter a flash file is meant for; 0xFFFF stands for any.
typedef struct ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY {
  uint32_t deviceID;
  uint32_t vendorID;
  uint32_t subsystemDeviceID;
  uint32_t subsystemVendorID;
} ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY;

// A port's boot settings as its card keeps them.
typedef struct __attribute__((packed)) ZVFU_BOOTINFO_T {
  uint32_t ISCSIFlags;  // the port's 16-bit iSCSI boot flag word
  uint8_t ISCSIMode;    // 0 to 4
  uint8_t FCBFSEnabled; // 1: FCoE boot from SAN is on
  uint8_t reserved[128];
} ZVFU_BOOTINFO_T;

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(ZVFU_FW_IMAGE_VERSIONS) == 20 * 24);
static_assert(__builtin_offsetof(ZVFU_FW_IMAGE_VERSIONS, BootLoader) == 19 * 24);
static_assert(sizeof(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY) == 16);
static_assert(sizeof(ZVFU_BOOTINFO_T) == 134 && __builtin_offsetof(ZVFU_BOOTINFO_T, FCBFSEnabled) == 5);
static_assert(sizeof(zvfu_flash_layout_table_region) == 8);
static_assert(sizeof(ZVFU_FLASH_LAYOUT_TABLE) == 16);
static_assert(sizeof(zvfuHbaIdentifiers) == 1308);
static_assert(__builtin_offsetof(zvfuHbaIdentifiers, deviceKXC) == 20);
static_assert(__builtin_offsetof(zvfuHbaIdentifiers, acHBAModel) == 28);
static_assert(__builtin_offsetof(zvfuHbaIdentifiers, reserved2) == 284);
static_assert(sizeof(ZVFU_VPD_ENTRY) == 213);
static_assert(sizeof(ZVFU_VPD_INFO) == 4 + 30 * 213 + 2);
#endif
