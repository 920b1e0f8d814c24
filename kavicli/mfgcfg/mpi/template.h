#pragma once
// The MPI template machinery: the line classifier and field readers of the
// MPI form of the ".dat" templates, the three walks of a template or data
// file over a region image, the region's section checksums, the writer that
// lays an image out as a data file, and the bit cursor the writer and the DCB
// code decode and edit fields with.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDMDevice;

// Characters and keywords of the MPI templates.
#define MPI_STR_COMMENT ";"
#define MPI_STR_TYPE_START "["
#define MPI_STR_TYPE_END "]"
#define MPI_STR_DATA_START "="
#define MPI_DATA_FLAG_CHAR '"'
#define MPI_DATA_FLAG_NUM '-'
#define MPI_STR_FLAG_LO_HEX "h"
#define MPI_STR_FLAG_HI_HEX "H"
#define MPI_STR_CHECKSUM "Checksum"
#define MPI_STR_SIGNATURE "Signature"
#define MPI_STR_FILE_VERSION "Version"
#define MPI_STR_VENDOR_ID "subsystem vendor id"
#define MPI_STR_DEVICE_ID "subsystem device id"
// The DCB fields' keywords.
#define MPI_STR_PORT_NO "Port Number"
#define MPI_STR_PORT_DCBX_ENABLE_TYPE "DCBX Enable"
#define MPI_STR_PORT_PAUSE_TYPE "Pause configuration"
#define MPI_STR_WILLING "Willing"
#define MPI_STR_SAN_PRIORITY_COS "CoS Tags in FCOE FIFO"
#define MPI_STR_FCOE_STRICT_COS "FCoE Strict Pri CoS"
#define MPI_STR_PRIORITY_TXT_MODE "FCoE Strict Pri Mode"
#define MPI_STR_SAN_BW_PERCENTAGE "FCoE % Link BW"
#define MPI_STR_SAN_UNUSED_BW_LAN "FCoE BW Refresh"
#define MPI_STR_LAN_UNUSED_BW_SAN "NIC BW Refresh"
#define MPI_STR_BW_DCBX_GRP_1 "BW % DCBX Group 1"
#define MPI_STR_ETH_PRIORITY_COS "Pri Group for CoS"
#define MPI_STR_FCOE_PRIORITY_COS "FCoE Strict Pri Cos"
#define MPI_STR_ISCSI_PRIORITY_COS "iSCSI Strict Pri CoS"
// These two carry each other's texts; the DCB classifiers match by name and
// the templates in the field rely on the pairing as it stands.
#define MPI_STR_ALLOW_NIC_TO_EXCEED_ETS_BW "Allow FCoE to exceed ETS Bw"
#define MPI_STR_ALLOW_FCOE_TO_EXCEED_ETS_BW "Allow NIC to exceed ETS Bw"
#define EPORT_STR_BW_DCBX_GRP_0 "BW % DCBX Group 0"
#define EPORT_STR_BW_DCBX_GRP_1 "BW % DCBX Group 1"
#define EPORT_STR_BW_DCBX_GRP_2 "BW % DCBX Group 2"
#define EPORT_STR_BW_DCBX_GRP_3 "BW % DCBX Group 3"
#define EPORT_STR_BW_DCBX_GRP_4 "BW % DCBX Group 4"
#define EPORT_STR_BW_DCBX_GRP_5 "BW % DCBX Group 5"
#define EPORT_STR_BW_DCBX_GRP_6 "BW % DCBX Group 6"
#define EPORT_STR_BW_DCBX_GRP_7 "BW % DCBX Group 7"

// Field type codes; the DCB codes overlap between layouts, each classifier
// uses its own subset.
enum : std::uint32_t {
  MPI_TYPE_UNKNOWN = 0x1,
  MPI_TYPE_CHAR = 0x2,
  MPI_TYPE_NUM = 0x4,
  MPI_TYPE_PORT_NO = 0x8,
  MPI_TYPE_PORT_DCBX_ENABLE = 0x10,
  MPI_TYPE_PORT_PAUSE_TYPE = 0x20,
  MPI_TYPE_SAN_PRIORITY_COS = 0x40,
  MPI_TYPE_FCOE_STRICT_COS = 0x80,
  MPI_TYPE_PRIORITY_TXT_MODE = 0x100,
  MPI_TYPE_SAN_BW_PERCENTAGE = 0x200,
  MPI_TYPE_SAN_UNUSED_BW_LAN = 0x400,
  MPI_TYPE_LAN_UNUSED_BW_SAN = 0x1000,
  MPI_TYPE_BW_DCBX_GRP_1 = 0x40,
  MPI_TYPE_ETH_PRIORITY_COS = 0x80,
  MPI_TYPE_FCOE_PRIORITY_COS = 0x100,
  MPI_TYPE_ISCSI_PRIORITY_COS = 0x800,
  MPI_TYPE_ALLOW_NIC_TO_EXCEED_ETS_BW = 0x200,
  MPI_TYPE_ALLOW_FCOE_TO_EXCEED_ETS_BW = 0x400,
  MPI_TYPE_CHECKSUM = 0x2000,
  MPI_TYPE_VENDOR_ID = 0x4000,
  MPI_TYPE_DEVICE_ID = 0x8000,
  MPI_TYPE_VERSION = 0x10000,
  MPI_TYPE_SIGNATURE_ID = 0x20000,
  MPI_TYPE_WILLING = 0x40000,
  EPORT_TYPE_BW_DCBX_GRP_0 = 0x40,
  EPORT_TYPE_BW_DCBX_GRP_1 = 0x80000,
  EPORT_TYPE_BW_DCBX_GRP_2 = 0x100000,
  EPORT_TYPE_BW_DCBX_GRP_3 = 0x200000,
  EPORT_TYPE_BW_DCBX_GRP_4 = 0x400000,
  EPORT_TYPE_BW_DCBX_GRP_5 = 0x800000,
  EPORT_TYPE_BW_DCBX_GRP_6 = 0x1000000,
  EPORT_TYPE_BW_DCBX_GRP_7 = 0x2000000,
  EPORT_TYPE_ETH_PRIORITY_COS = 0x80,
  EPORT_TYPE_FCOE_PRIORITY_COS = 0x100,
  EPORT_TYPE_ALLOW_NIC_TO_EXCEED_ETS_BW = 0x200,
  EPORT_TYPE_ALLOW_FCOE_TO_EXCEED_ETS_BW = 0x400,
  EPORT_TYPE_WILLING = 0x40000,
};

#define MPI_ERROR_CODE (-1)
#define MPI_TYPE_ERROR (-1)
#define MIN_LINE_LEN 11
#define BITS_IN_BYTE 8
#define BYTE_TO_BIT 3

// Region signatures.
#define MPI_CFG_SIGNATURE 0x5555AAAAu
#define DCBX_SIGNATURE 0x58424344u  // "DCBX" as stored

// The MPI configuration region's sections: header, port 0, port 1, each with
// its checksum word 4 bytes in.
#define MPI_CFG_REGION 0x41
#define MPI_SECTIONS_END 0x1100

extern "C" {

// A bit cursor: byte offset, then bit offset (0-7).
typedef struct MpiOffset {
  std::int32_t byteOffset;
  std::int32_t bitOffset;
} MpiOffset;
static_assert(sizeof(MpiOffset) == 8 && offsetof(MpiOffset, bitOffset) == 4, "MpiOffset");

// Module state the walks, the writer and the DCB code share.
extern int g_bFoundSignature;
extern int g_AbortFlag;
extern int g_bStrFlag;
extern char g_curStr[256];

// ---- line classifier and field readers ---------------------------------
std::uint16_t parseMpiDataType(char* line);
std::uint32_t getMpiDataType(void);
// Sets the type code the next getMpiDataType answers (the DCB classifiers
// leave their codes where the MPI one does).
void setMpiDataType(std::uint32_t type);
int GetMpiIndex(const char* text, char character, int start);
void ignoreSpace(char* line);
int getMpiDataCharSize(const char* line, int position);
void getMpiDataChar(const char* line, int count, std::uint8_t* out);
int getMpiAreaDataNumSize(const char* line, int position);
// The packed bytes of the line's value behind the pending partial byte, or
// MPI_ERROR_CODE when the line has no value or the value does not fit width
// bits (it would run into the next field's bits).
int getMpiDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits);
int getMpiDataNumBufUsed(void);
int getMpiDataNum(std::uint8_t* out);

// ---- walks over a region image ------------------------------------------
int updateMpiBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size, int region);
int ValidateMpiBufferForSaveToFileOperation(SDMDevice* device, const char* templatePath, std::uint8_t* image,
                                            int size, int region);
int PopulateMpiBufferReadFromFile(SDMDevice* device, int region, int size, const char* dataFilePath);
std::uint8_t* GetMpiBufferReadFromFile(void);
void FreeMpiBufferReadFromFile(void);
// The three section checksums of an image (sections that lie wholly inside
// size bytes).
void StampMpiSectionChecksums(std::uint8_t* image, int size);

// ---- writer --------------------------------------------------------------
char* BuildMpiPrefixStringFromFile(FILE* templateFile, FILE* output, int* byteCount, int* bitCount, int a, int b);
// imageSize bounds every read of the image: a template describing more than
// the image stops the write with 11; 1 when the template cannot be opened.
// The file is replaced whole or not at all: kMpiFileNotWritten when it
// cannot be (a link or anything but a plain file stands at outputPath, or a
// write, its sync or the rename fails).
inline constexpr int kMpiFileNotWritten = 170;
int WriteMpiBufferToFile(const std::uint8_t* image, const char* templatePath, const char* outputPath,
                         std::uint16_t subsystemDeviceId, std::uint16_t subsystemVendorId, std::uint32_t imageSize);

// ---- bit cursor and bit fields ---------------------------------------------
void initialize_MpiOffset(MpiOffset* offset);
int inc_MpiOffset(int bytes, int bits, MpiOffset* offset);
int GetBitOffset(const std::uint8_t* data, const MpiOffset* offset, int bitIndex);
int GetByteOffset(const std::uint8_t* data, const MpiOffset* offset, int bitIndex);
int RetrieveMpiData(const std::uint8_t* data, const MpiOffset* offset, int bitIndex, int order);
int SetMpiData(std::uint8_t* data, std::uint32_t value, const MpiOffset* offset, int bytes, int bits, int order);
std::uint32_t GetMpiData(const std::uint8_t* data, const MpiOffset* offset, int bytes, int bits, int order);
int PreserveMpiData(void);

// ---- signatures ------------------------------------------------------------
int isMPIImage(std::uint32_t value);
int isK7XMPIImage(std::uint32_t value);
int isBirchEPortImage(std::uint32_t value);

}  // extern "C"

namespace zvmpi {

// True when a field of bytes * 8 + bits bits at the cursor lies wholly inside
// size bytes (a field of no bits always does while the cursor is inside).
bool field_fits(const MpiOffset& at, int bytes, int bits, std::size_t size);

// The subsystem vendor and device IDs of a port's current NVRAM image.
struct SubsystemIds {
  std::uint16_t vendor;
  std::uint16_t device;
};
SubsystemIds subsystem_ids(SDMDevice* device);
// Tests put a reader here for port records the library has not opened; null
// puts the NVRAM reader back.
using SubsystemIdsReader = SubsystemIds (*)(SDMDevice* device);
void set_subsystem_ids_reader(SubsystemIdsReader reader);

// The first n packed bytes as a little-endian number (n at most 4).
std::uint32_t packed_le(const std::uint8_t* bytes, int count, int n);

// A walk's template or data file is read through first: 0, 1 cannot open,
// 2 read error, 13 empty, 115 no memory. The stream is left at its start.
int measure_file(FILE* f, long size);

}  // namespace zvmpi
