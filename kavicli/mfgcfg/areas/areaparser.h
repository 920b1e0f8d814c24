#pragma once
// The template parser of the feature-configuration, user-information and
// active/default-configuration areas: case-insensitive keywords with one
// table per area, hexadecimal values, its own state apart from the NVRAM and
// MPI parsers; the area signatures and the feature-configuration builder.
#include <cstdint>

struct SDMDevice;

// Flags shared by the three areas.
enum : std::uint16_t {
  FC_TYPE_UNKNOWN = 0x0001,
  FC_TYPE_CHAR = 0x0002,
  FC_TYPE_NUM = 0x0004,
  FC_TYPE_PERSONALITY_CTRL = 0x0010,
  FC_TYPE_CHECKSUM = 0x0020,
  FC_TYPE_VENDOR_ID = 0x0040,
  FC_TYPE_DEVICE_ID = 0x0080,
  FC_TYPE_SIGNATURE_ID = 0x0100,
  FC_TYPE_MINOR_VERSION = 0x0200,
  FC_TYPE_MAJOR_VERSION = 0x0400,
  FC_TYPE_SUBMINOR_VERSION = 0x0800,
  FC_TYPE_UPDATE_VERSION = 0x1000,
  UI_TYPE_UNKNOWN = 0x0001,
  UI_TYPE_CHAR = 0x0002,
  UI_TYPE_NUM = 0x0004,
  UI_TYPE_CHECKSUM = 0x0020,
  UI_TYPE_VENDOR_ID = 0x0040,
  UI_TYPE_DEVICE_ID = 0x0080,
  UI_TYPE_SIGNATURE_ID = 0x0100,
  UI_TYPE_MINOR_VERSION = 0x0200,
  UI_TYPE_MAJOR_VERSION = 0x0400,
  UI_TYPE_SUBMINOR_VERSION = 0x0800,
  AC_TYPE_UNKNOWN = 0x0001,
  AC_TYPE_CHAR = 0x0002,
  AC_TYPE_NUM = 0x0004,
  AC_TYPE_CONFIG_BIT_MASK = 0x0010,
  AC_TYPE_CHECKSUM = 0x0020,
  AC_TYPE_PORT_NUMBER = 0x0040,
  AC_TYPE_NPAR_VLAN_TAG = 0x0080,
  AC_TYPE_SIGNATURE_ID = 0x0100,
  AC_TYPE_MAX_BANDWIDTH = 0x0200,
  AC_TYPE_MIN_BANDWIDTH = 0x0400,
};
inline constexpr int FC_ERROR_CODE = -1;

// Keyword texts; the two signature keywords end in a blank of their own.
#define FC_STR_CHECKSUM "checksum"
#define FC_STR_PERSONALITY_CONTROL "Personality Control"
#define FC_STR_VENDOR_ID "subsystem vendor ID"
#define FC_STR_DEVICE_ID "subsystem device ID"
#define FC_STR_SIGNATURE "FCFG Signature "
#define FC_STR_FILE_MINOR_VERSION "Minor Version"
#define FC_STR_FILE_UPDATE_VERSION "Update version"
#define FC_STR_FILE_MAJOR_VERSION "Major version"
#define FC_STR_FILE_SUBMINOR_VERSION "Subminor Version"
#define UI_STR_CHECKSUM "Checksum"
#define UI_STR_VENDOR_ID "Subsystem vendor ID"
#define UI_STR_DEVICE_ID "Subsystem device ID"
#define UI_STR_SIGNATURE "Signature "
#define UI_STR_FILE_MINOR_VERSION "File Version Minor"
#define UI_STR_FILE_MAJOR_VERSION "File Version Major"
#define UI_STR_FILE_SUBMINOR_VERSION "File Version Subminor"
#define AC_STR_SIGNATURE "Signature "
#define AC_STR_CHECKSUM "Checksum"
#define AC_STR_CONFIG_BIT_MASK "Config Bit Mask"
#define AC_STR_PORT_NUMBER "Port Number"
#define AC_STR_MAX_BANDWIDTH "Max Bandwidth"
#define AC_STR_MIN_BANDWIDTH "Min Bandwidth"
#define AC_STR_NPAR_VLAN_TAG "NPAR VLAN Tag"

inline constexpr std::uint32_t kFeatureCfgSignature = 0x47434647u;
inline constexpr std::uint32_t kUserInfoSignature = 0x5A5A5A5Au;
inline constexpr std::uint32_t kActiveCfgSignature = 0xFADEFADEu;

extern "C" {

int isBirchFeatureCfgSignature(std::uint32_t value);
int isBirchUserInfoAreaSignature(std::uint32_t value);
int isBirchActiveConfigAreaSignature(std::uint32_t value);

int parseFeatureCfgDataType(char* line);
int parseUserInfoDataType(char* line);
int parseActiveCfgDataType(char* line);
int getFeatureCfgDataType(void);
int GetFeatureCfgIndex(const char* line, char character, int start);
void IgnoreFeatureCfgWhiteSpace(char* line);
int getFeatureCfgDataCharSize(const char* line, int position);
void getFeatureCfgDataChar(const char* line, int size, std::uint8_t* out);
int getFeatureCfgDataNumSize(const char* line, int position);
int getFeatureCfgDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits);
int getFeatureCfgDataNumBufUsed(void);
int getFeatureCfgDataNum(std::uint8_t* out);

// Lays the template over area (areaSize bytes, the area as read) and
// completes it: 0, 1, 2, 8, 11, 13, 15, 35 or 115; the caller writes the
// area only on 0.
int updateFeatureCfgBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int region);
// The user-information area of the Birch and Cedar chips (signature
// 0x5A5A5A5A, subsystem IDs checked) and of the K7X chips (character fields
// skipped, no checks, the last four bytes outside the seal).
int updateUserInfoBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int region);
int updateUserInfoBufferForK7X(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize,
                               int region);
// The active and default configuration areas: records of signature
// 0xFADEFADE, each sealed by a cumulative 16-bit checksum.
int updateActiveCfgBuffer(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize, int region);
int updateActiveCfgBufferForK7X(SDMDevice* port, const char* templatePath, std::uint8_t* area, int areaSize,
                                int region);

}  // extern "C"
