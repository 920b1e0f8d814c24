#pragma once
// The iSCSI driver interface's upper layer: adapter models, port discovery,
// the data passthrough and the flash layout of the Gen2 chips.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ildapi.h"
#include "osd.h"
#include "sdmgt.h"
#include "zv/secret.h"

// ---- Records with a fixed byte layout --------------------------------------

#pragma pack(push, 1)
// A port's chip identity as the chip-property call fills it.
struct CHIPINFO {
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
};

// The body of the internal Get Data and Set Data requests (sub-code 1).
struct INTFLASHISCSI {
  std::uint32_t AreaType;
  std::uint32_t dataLen;
  std::uint32_t TypeOffset;
  std::uint8_t data[16384];
  std::uint32_t options;
};

// A mailbox command and, once read back, its status registers.
struct MBOXREGSISCSI {
  std::uint32_t mbCmd[8];
  std::uint32_t mbSts[8];
};

// One firmware IOCB with its command and response data.
struct IOCBPASSTHRUISCSI {
  std::uint32_t ControlWord[2];
  std::uint8_t IOCBCmd[64];
  std::uint8_t IOCBStatus[64];
  std::uint32_t SendDataLen;
  std::uint8_t SendData[1500];
  std::uint32_t RspDataLen;
  std::uint8_t RspData[1504];
};

struct FlashLayoutTableHeader {
  std::uint16_t fltVersion;
  std::uint16_t fltLength;
  std::uint16_t checksum;
  std::uint16_t reserved;
};

struct FlashLayoutTableEntry {
  std::uint8_t region_code;
  std::uint8_t reserved_1;
  std::uint8_t attribute;
  std::uint8_t reserved_2;
  std::uint32_t size;
  std::uint32_t begin_address;
  std::uint32_t end_address;
};

// An image as the update code hands it over; its first 16400 bytes are what
// the driver's Get FLASH request carries.
struct FLASHIMAGEISCSI {
  std::uint32_t AreaType;
  std::uint32_t dataLen;
  std::uint32_t TypeOffset;
  std::uint8_t data[131072];
  std::uint32_t options;
};

// The system-information block of a K7-class port (NVRAM address 8).
struct K7_SYSINFO {
  char BoardStr[16];
  std::uint16_t BoardId;
  std::uint16_t PhysPortCount;
  std::uint16_t BoardPortNum;
  std::uint8_t MAC_ADDR[6];
  std::uint32_t NumIscsiPciFuncs;
  std::uint32_t PCIFunction;
  char SerialNumber[28];
};

// An older adapter's VPD as the caller hands it over: the caller's mark,
// eight bytes left alone, then the VPD.
struct SD_VPD_INFO {
  std::uint32_t Signature;
  std::uint8_t Reserved[8];
  std::uint8_t Vpd[128];
};
#pragma pack(pop)
static_assert(sizeof(SD_VPD_INFO) == 140);
static_assert(offsetof(SD_VPD_INFO, Vpd) == 12);

// The decoded VPD: the record keeps its natural alignment (2 trailing bytes).
inline constexpr std::uint32_t VPD_V2_ENTRIES = 30;
struct VPD_V2_ENTRY {
  char Tag[4];
  char FieldData[128];
  char Description[81];
};
struct VPD_V2 {
  std::uint32_t NumEntries;
  VPD_V2_ENTRY Entries[VPD_V2_ENTRIES];
};
static_assert(sizeof(VPD_V2_ENTRY) == 213);
static_assert(sizeof(VPD_V2) == 6396);
static_assert(sizeof(K7_SYSINFO) == 64);
static_assert(offsetof(K7_SYSINFO, BoardId) == 16);
static_assert(offsetof(K7_SYSINFO, MAC_ADDR) == 22);
static_assert(offsetof(K7_SYSINFO, NumIscsiPciFuncs) == 28);
static_assert(offsetof(K7_SYSINFO, SerialNumber) == 36);
static_assert(sizeof(CHIPINFO) == 182);
static_assert(offsetof(CHIPINFO, BoardType) == 8);
static_assert(offsetof(CHIPINFO, ChipVersion) == 136);
static_assert(offsetof(CHIPINFO, boardId) == 138);
static_assert(offsetof(CHIPINFO, Reserved) == 148);
static_assert(sizeof(INTFLASHISCSI) == 16400);
static_assert(offsetof(INTFLASHISCSI, TypeOffset) == 8);
static_assert(offsetof(INTFLASHISCSI, data) == 12);
static_assert(offsetof(INTFLASHISCSI, options) == 16396);
static_assert(sizeof(MBOXREGSISCSI) == 64);
static_assert(offsetof(MBOXREGSISCSI, mbSts) == 32);
static_assert(sizeof(IOCBPASSTHRUISCSI) == 3148);
static_assert(offsetof(IOCBPASSTHRUISCSI, IOCBCmd) == 8);
static_assert(offsetof(IOCBPASSTHRUISCSI, IOCBStatus) == 72);
static_assert(offsetof(IOCBPASSTHRUISCSI, SendDataLen) == 136);
static_assert(offsetof(IOCBPASSTHRUISCSI, SendData) == 140);
static_assert(offsetof(IOCBPASSTHRUISCSI, RspDataLen) == 1640);
static_assert(offsetof(IOCBPASSTHRUISCSI, RspData) == 1644);
static_assert(sizeof(FlashLayoutTableHeader) == 8);
static_assert(sizeof(FlashLayoutTableEntry) == 16);
static_assert(offsetof(FlashLayoutTableEntry, attribute) == 2);
static_assert(offsetof(FlashLayoutTableEntry, size) == 4);
static_assert(offsetof(FlashLayoutTableEntry, begin_address) == 8);
static_assert(offsetof(FlashLayoutTableEntry, end_address) == 12);
static_assert(sizeof(FLASHIMAGEISCSI) == 131088);
static_assert(offsetof(FLASHIMAGEISCSI, options) == 131084);

namespace isdm {

// Model ids.
inline constexpr std::int32_t kModel4010 = 0x4010;
inline constexpr std::int32_t kModel4022 = 0x4022;
inline constexpr std::int32_t kModel4032 = 0x4032;
inline constexpr std::int32_t kModel8242 = 0x8242;
inline constexpr std::int32_t kModel8342 = 0x8342;
inline constexpr std::int32_t kModel8442 = 0x8442;

// Request codes of the driver.
inline constexpr std::uint32_t kQuery = 0xc06a7a00;
inline constexpr std::uint32_t kGetData = 0xc06a7a03;
inline constexpr std::uint32_t kIntGetData = 0xc06a7a10;
inline constexpr std::uint32_t kIntSetData = 0xc06a7a11;
inline constexpr std::uint32_t kSendIocb = 0xc06a7a18;
inline constexpr std::uint32_t kOsDevName = 0xc06a7afb;
inline constexpr std::uint32_t kPortCount = 0xc06a7aff;

inline constexpr std::uint32_t kPassthruMax = 16384;
inline constexpr std::uint32_t kIocbDataMax = 1500;
inline constexpr std::size_t kPortalRecordSize = 692;
inline constexpr std::size_t kPortalMacAt = 20;
inline constexpr std::size_t kDdbRecordSize = 516;
inline constexpr std::size_t kDdbInUseAt = 476;
inline constexpr std::size_t kOsDevNameSize = 64;

// The flash layout table of the Gen2 chips.
inline constexpr std::uint32_t kFltAddress = 0x3F1000;
inline constexpr int kFltRows = 52;
inline constexpr int kFltLastIndex = 50;
inline constexpr int kFltNotFound = 51;
inline constexpr std::uint32_t kRawFlash = 0x8E000000;

// Statuses of the low-level library's wrappers.
inline constexpr SDMGT_STATUS kIldNotSupported = 0x40000066;
inline constexpr SDMGT_STATUS kIldNullArgument = 0x40000064;

// The model a chip identity stands for under the second feature word; the
// status zvutil_GetHbaModel gives after reading the identity.
SDMGT_STATUS model_of_chip(const CHIPINFO& chip, std::uint32_t feature_mask2, std::int32_t* model);
SDMGT_STATUS type_of_chip(const CHIPINFO& chip, std::int32_t* type);

// The major and minor numbers of a sysfs "dev" text ("%d:%d"); false when
// the text does not read so.
bool parse_dev_numbers(std::string_view text, unsigned* major, unsigned* minor);

// Fills a device's cache rows from the layout table's rows as read from
// flash, by the region-number table of the model; the reserved bytes are
// not copied and a region not found keeps its row.
void fill_layout_slot(std::span<const std::uint8_t> rows, std::int32_t model, FlashLayoutTableEntry* slot);
// A header the library accepts.
bool layout_header_ok(const FlashLayoutTableHeader& h);

// An older port's number still unknown on the low-level library's road is
// the library's node record's, kept for the next call; one the library
// cannot give stays unknown.
void learn_port_number(SDMGT_HANDLE device);

}  // namespace isdm

extern "C" {

// ---- Models and memory -----------------------------------------------------
SDMGT_STATUS SDGetHbaDeviceChipPropertyiSCSI(SDMGT_HANDLE device, CHIPINFO* chip);
SDMGT_STATUS zvutil_GetHbaModel(SDMGT_HANDLE device, std::int32_t* model);
SDMGT_STATUS zvutil_GetHbaType(SDMGT_HANDLE device, std::int32_t* type);
std::int32_t zvutil_IsiSCSIGen2ChipSupported(std::int32_t model);
std::int32_t zvutil_IsiSCSIGen3ChipSupported(std::int32_t model);
std::int32_t zvutil_IsiSCSIGen4ChipSupported(std::int32_t model);
SDMGT_STATUS zvutil_IsZV4xxxCard(const SDMGT_HANDLE* device, std::int32_t* result);
SDMGT_STATUS zvutil_GetOtherPortDevice(SDMGT_HANDLE device, SDMGT_HANDLE* other, std::int32_t* found);
std::int32_t zvutil_GetDriverVersion(const char* text);
std::int32_t zvutil_DMGetLogicalDriveStringsForHarddisk(void);
void* izvutil_Malloc(std::uint32_t size);
void* izvutil_ZMalloc(std::uint32_t size);
void izvutil_Free(void* p);
void izvutil_PtrFree(void** p);
// The walk over iSNS attributes: tag and length big-endian, then the value.
const std::uint8_t* NEXT_ATTR(const void* attr);
std::int32_t VALIDATE_ATTR(const void* attr, const void* end);

// ---- Port discovery ----------------------------------------------------------
extern std::int32_t g_fd[isdm::kDeviceCount];
extern std::int64_t updatedLast;

std::int32_t OSD_InitialOSCheck(const char* driver);
SDMGT_STATUS OSD_LoadLib(void);
SDMGT_STATUS OSD_FindAllInstances(const char* driver, void* unused);
std::int32_t zvapi_charnode_exist(const char* path, const char* driver);
std::int32_t OSD_OpenPhysDevice(std::uint32_t instance, std::int32_t* handle, const char* path, std::uint8_t* count);
SDMGT_STATUS OSD_SDGetHbaDevicePortalMAC(std::int32_t handle, std::uint32_t instance, std::uint8_t* dest,
                                         std::uint32_t length);
std::int32_t FindDrvInst(const SDMGT_DEVICE_ENTRY* table, std::uint32_t instance, std::int32_t* index);
std::int32_t FindPathInst(const SDMGT_DEVICE_ENTRY* table, const char* path, std::int32_t* index);
std::int32_t GetFreeInstEntry(const SDMGT_DEVICE_ENTRY* table, std::int32_t* index);
SDMGT_STATUS OSD_OpenDevice(SDMGT_HANDLE device, SDMGT_HANDLE* opened);
SDMGT_STATUS OSD_GetHBACount(SDMGT_HANDLE device, std::int32_t* count);
SDMGT_STATUS OSD_GetVMWareOSDevName(SDMGT_HANDLE device, char* name);
std::int32_t OSD_GetPhysicalDeviceIndex(SDMGT_HANDLE device);
std::int32_t zvutil_GetPhysicalDeviceIndex(SDMGT_HANDLE device);
SDMGT_STATUS zvutil_ExtractHostDevice(const char* source, std::uint32_t length, char* dest);
std::int32_t zvapi_unload_lib(void);
SDMGT_STATUS SDGetHbaDevicePortalPropertyiSCSI(SDMGT_HANDLE device, std::uint32_t portal, void* record);

// ---- Data passthrough --------------------------------------------------------
SDMGT_STATUS SDGetDataPassthru(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length, std::uint32_t options,
                               std::uint32_t offset, void* buffer);
SDMGT_STATUS SDGetDataPassthru2(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length, std::uint32_t options,
                                std::uint32_t offset, void* buffer, std::int32_t large);
SDMGT_STATUS SDSetDataPassthru(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length, std::uint32_t options,
                               std::uint32_t offset, const void* buffer);
SDMGT_STATUS SDSetDataPassthru2(SDMGT_HANDLE device, std::uint32_t type, std::uint32_t length, std::uint32_t options,
                                std::uint32_t offset, const void* buffer, std::int32_t large);
SDMGT_STATUS dataPassthruCmd(SDMGT_HANDLE device, INTFLASHISCSI* request, std::uint32_t code,
                             std::uint32_t* returned);
SDMGT_STATUS SDSendIOCB(SDMGT_HANDLE device, const std::uint8_t* iocb, std::uint32_t control0, std::uint32_t control1,
                        std::uint32_t cmd_len, const std::uint8_t* cmd, std::uint32_t* data_len, std::uint8_t* response);
SDMGT_STATUS zvutil_checkPassthruStatus(const MBOXREGSISCSI* block);
SDMGT_STATUS zvutil_passthru2DRVAPI(SDMGT_HANDLE device, INTFLASHISCSI* request, std::uint32_t code,
                                    std::uint32_t* returned);

// ---- NVRAM and board information ----------------------------------------------
inline constexpr std::uint32_t GEN2_KVR_BOARD_INFO_SIZE = 4092;
inline constexpr std::uint32_t GEN3_KVR_BOARD_INFO_SIZE = 8192;

SDMGT_STATUS zvutil_GetHBA_NVRAM(SDMGT_HANDLE device, void* buffer, std::uint32_t length, std::uint32_t address);
SDMGT_STATUS zvutil_GetHBABoardStr(SDMGT_HANDLE device, char* buffer);
SDMGT_STATUS zvutil_GetK7Params1(SDMGT_HANDLE device, K7_SYSINFO* info);
SDMGT_STATUS zvutil_GetGen2BoardInfo(SDMGT_HANDLE device, void* buffer);
SDMGT_STATUS zvutil_GetGen3BoardInfo(SDMGT_HANDLE device, void* buffer);
// Rows of {data type, size}, ended by type 0xFFFFFFFF.
extern const std::uint32_t imageZones4010[8][2];
extern const std::uint32_t imageZones4022[9][2];
// Writes the port's NVRAM and flash to path, laid out as the flash is; the
// Gen2 chips dump raw flash from start through end.
SDMGT_STATUS zvutil_DumpNVRAMFlashDetail(SDMGT_HANDLE device, const char* path, std::uint32_t start,
                                         std::uint32_t end);

// ---- VPD ---------------------------------------------------------------------
SDMGT_STATUS VerifyVpdStartTag(const std::uint8_t* buffer, std::uint32_t length);
SDMGT_STATUS VerifyVpdEndTag(std::uint32_t length, std::uint32_t* position, const std::uint8_t* buffer);
SDMGT_STATUS VerifyVpdChecksum(const std::uint8_t* buffer, std::uint32_t length);
std::int32_t isBlankVpd(const std::uint8_t* buffer, std::uint32_t length);
// value must hold 32 bytes: at most 31 of the field and its terminator.
SDMGT_STATUS GetVpdFieldFromBuf(const std::uint8_t* buffer, std::uint32_t length, const char* keyword, char* value,
                                std::uint32_t* offset);
const char* SDGetVPDFieldDescripton(const char* keyword);
std::int32_t zvutil_IsVPDTagAlreadyDiscovered(const VPD_V2* record, const char* keyword);
void zvutil_ManualVpdSearchIfNeeded(VPD_V2* record, const std::uint8_t* buffer, const char* keyword);
std::int32_t zvutil_isEmbeddedFlashVersionField(const std::uint8_t* buffer, char* value, char* keyword_out,
                                                std::uint32_t* offset, const char* keyword);
std::int32_t zvutil_GetVPDEmbeddedFlashPackageVersion(const std::uint8_t* buffer, char* version);
std::int32_t zvutil_UpdateVPDEmbeddedFlashPackageVersion(const std::uint8_t* buffer, const char* version);

// ---- VPD and flash identity calls ---------------------------------------------
SDMGT_STATUS SDGetVPDInfo(SDMGT_HANDLE device, SD_VPD_INFO* record);
SDMGT_STATUS SDGetVPDInfoV2Raw(SDMGT_HANDLE device, std::uint8_t* buffer);
SDMGT_STATUS SDGetVPDInfoV2(SDMGT_HANDLE device, VPD_V2* record);
// text holds at least 9 bytes.
SDMGT_STATUS SDGetFlashImageVerV2(SDMGT_HANDLE device, char* text);
SDMGT_STATUS SDGetFlashSerialNum_V2(SDMGT_HANDLE device, std::uint32_t length, char* text);

// ---- Opening and closing ports ------------------------------------------------
extern std::int32_t g_bGlobalDeviceInit2;
extern std::int32_t bGlobalDeviceInit;
extern SDMGT_STATUS g_RC_IFILDInit;

SDMGT_STATUS SDOpenDeviceiSCSI(std::uint32_t instance, SDMGT_HANDLE* out);
SDMGT_STATUS SDCloseDeviceiSCSI(SDMGT_HANDLE device);
SDMGT_STATUS SDGetHBACount(SDMGT_HANDLE device, std::int32_t* count);
SDMGT_STATUS OSD_SDScanForNewTgts(void);
SDMGT_STATUS SDScanForNewTgts(void);
std::int32_t hbaPortToLog(std::int32_t trace, SDMGT_HANDLE device);
SDMGT_STATUS SDGetACBNotSupported(SDMGT_HANDLE device, std::int32_t* reason);

// ---- Flash layout and regions -----------------------------------------------
extern FlashLayoutTableEntry g_Gen2FlashLayoutTable[isdm::kDeviceCount][isdm::kFltRows];
extern const std::uint32_t g_Gen2RegionNumbers[isdm::kFltRows][2];
extern const std::uint32_t g_Gen2BirchRegionNumbers[isdm::kFltRows][2];

SDMGT_STATUS GetGen2FlashLayoutTable(SDMGT_HANDLE device, std::uint32_t length, void* buffer, std::uint32_t* rows,
                                     std::int32_t refresh);
SDMGT_STATUS GetGen2FlashLayoutEntryByIndex(SDMGT_HANDLE device, std::int32_t index, FlashLayoutTableEntry* entry,
                                            std::int32_t refresh);
std::int32_t getRegionIndex(SDMGT_HANDLE device, std::uint32_t code);
SDMGT_STATUS getGen2FLTRegionNumberFromIndex(std::int32_t index, std::uint32_t* code);
SDMGT_STATUS getGen2BirchFLTRegionNumberFromIndex(std::int32_t index, std::uint32_t* code);
SDMGT_STATUS updateGen2FlashLayoutTable(SDMGT_HANDLE device);
SDMGT_STATUS zvutil_GetDevRawFlashOffset(SDMGT_HANDLE device, std::uint32_t area, std::uint32_t offset,
                                         std::uint32_t* raw);
SDMGT_STATUS zvutil_GetInitFWRawAddress(SDMGT_HANDLE device, std::uint32_t* raw);
SDMGT_STATUS zvutil_GetDCBXPortRegion(SDMGT_HANDLE device, std::uint32_t* code, std::uint32_t* size,
                                      std::uint32_t* begin);
SDMGT_STATUS zvutil_GetFLT_RegionCodeFromRegionIndex(SDMGT_HANDLE device, std::int32_t index, std::uint32_t* code,
                                                     FlashLayoutTableEntry* entry);
SDMGT_STATUS zvutil_GetFLASH(SDMGT_HANDLE device, FLASHIMAGEISCSI* record);
SDMGT_STATUS zvutil_setFlashImage(SDMGT_HANDLE device, INTFLASHISCSI* request, const FLASHIMAGEISCSI* image);
SDMGT_STATUS zvutil_GetFlashInRegionV2(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                       std::uint32_t offset, std::int32_t verbose, void* buffer);
SDMGT_STATUS zvutil_setFlashInRegionV2(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                       std::uint32_t offset, std::int32_t verbose, const void* buffer);
SDMGT_STATUS zvutil_GetFlashRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length, void* buffer);
SDMGT_STATUS zvutil_GetFlashInRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                     std::uint32_t offset, void* buffer);
SDMGT_STATUS zvutil_setFlashRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                   const void* buffer);
SDMGT_STATUS zvutil_setFlashInRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                     std::uint32_t offset, const void* buffer);

}  // extern "C"

// Region indexes with a fixed use.
inline constexpr std::int32_t ISCSI_PARAMETERS = 0;
inline constexpr std::int32_t BOARD_CONFIG = 25;

namespace isdm {

// A block that may carry secrets, CHAP secrets among them: its Size bytes
// are wiped before it is freed.
template <std::size_t Size>
struct WipingFreer {
  void operator()(void* p) const {
    zv::wipe(p, Size);
    izvutil_Free(p);
  }
};
template <typename T, std::size_t Size = sizeof(T)>
using Wiped = std::unique_ptr<T, WipingFreer<Size>>;

}  // namespace isdm
