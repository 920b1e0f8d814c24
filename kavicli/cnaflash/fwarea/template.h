#pragma once
// Firmware-area templates and region buffers: the template lookup in the
// nvramdefs tree, the firmware-area form of the ".dat" line syntax (case-
// insensitive key phrases, hexadecimal values), the merges of a data file
// into a region image, the writer that saves an image as a data file laid
// out by a template, and the two region buffers the firmware-area commands
// share.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDMDevice;

// Type word of a classified line. The serial-number, length and BB_SC_N
// phrases share one bit: a reader cannot tell them apart.
enum : std::uint16_t {
  FA_TYPE_UNKNOWN = 0x0001,
  FA_TYPE_CHAR = 0x0002,
  FA_TYPE_NUM = 0x0004,
  FA_TYPE_SERIAL = 0x0010,
  FA_TYPE_LENGTH = 0x0010,
  FA_TYPE_BB_SCN = 0x0010,
  FA_TYPE_CHECKSUM = 0x0020,
  FA_TYPE_VENDOR_ID = 0x0040,
  FA_TYPE_DEVICE_ID = 0x0080,
  FA_TYPE_SIGNATURE_ID = 0x0100,
  FA_TYPE_VERSION_MINOR_ID = 0x0200,
  FA_TYPE_VERSION_MAJOR_ID = 0x0400,
  FA_TYPE_VERSION_SUBMINOR_ID = 0x0800,
  FA_TYPE_SERDES_NO_ENTRIES_ID = 0x1000,
  FA_TYPE_HOST_FEC_SUPPORT = 0x2000,
  FA_TYPE_BB_SCN_ENABLE = 0x4000,
  FA_TYPE_FEC_TRAINING_ENABLE = 0x8000,
  FA_TYPE_ERROR = 0xFFFF,
};
inline constexpr int FA_ERROR_CODE = -1;

// Board-configuration type bits (parseBirchBoardConfigDataType).
enum : std::uint16_t {
  BC_TYPE_UNKNOWN = 0x0001,
  BC_TYPE_CHAR = 0x0002,
  BC_TYPE_NUM = 0x0004,
  BC_TYPE_CHECKSUM = 0x0010,
  BC_TYPE_VERSION = 0x0020,
  BC_TYPE_FEATURE_EXCLUSIVE = 0x0040,
  BC_TYPE_SIGNATURE_ID = 0x0080,
  BC_TYPE_VERSION_MINOR_ID = 0x0100,
  BC_TYPE_VERSION_MAJOR_ID = 0x0200,
  BC_TYPE_VERSION_SUBMINOR_ID = 0x0400,
  BC_TYPE_VERSION_TEST_ID = 0x0800,
  BC_TYPE_VENDOR_ID = 0x1000,
  BC_TYPE_DEVICE_ID = 0x2000,
};

// Flash jump table type bits (parseFJTableDataType).
enum : std::uint16_t {
  FJ_TYPE_UNKNOWN = 0x0001,
  FJ_TYPE_CHAR = 0x0002,
  FJ_TYPE_NUM = 0x0004,
  FJ_TYPE_CHECKSUM = 0x0010,
  FJ_TYPE_VENDOR_ID = 0x0020,
  FJ_TYPE_DEVICE_ID = 0x0040,
  FJ_TYPE_SIGNATURE_ID = 0x0080,
  FJ_TYPE_VERSION_MINOR_ID = 0x0100,
  FJ_TYPE_VERSION_MAJOR_ID = 0x0200,
  FJ_TYPE_VERSION_SUBMINOR_ID = 0x0400,
  FJ_TYPE_VERSION_TEST_ID = 0x0800,
};

// Template kinds of FindFWAreaTemplateDir.
enum : int {
  FA_TEMPLATE_PRELOAD_25XX = 0,
  FA_TEMPLATE_PRELOAD_EBBARD_A0 = 1,
  FA_TEMPLATE_PRELOAD_EBBARD = 2,
  FA_TEMPLATE_SERDES = 3,
  FA_TEMPLATE_SERDES_32 = 5,
  FA_TEMPLATE_PRELOAD_BIRCH = 6,
  FA_TEMPLATE_SERDES_BIRCH = 7,
  FA_TEMPLATE_PRELOAD_27XX = 8,
  FA_TEMPLATE_FC_BOARD_CFG_27XX = 9,
};

// The largest value field and character field a walk takes.
inline constexpr int kFwAreaValueBuffer = 512;
// Template and data-file lines of the walks: 99 characters and the end.
inline constexpr int kFwAreaWalkLine = 100;
inline constexpr int kFwAreaTemplatePath = 256;

extern "C" {

// The writer's cursor in a region image.
typedef struct FwAreaOffset {
  std::int32_t byteOffset;
  std::int32_t bitOffset;
} FwAreaOffset;
static_assert(sizeof(FwAreaOffset) == 8 && offsetof(FwAreaOffset, bitOffset) == 4, "FwAreaOffset");

// ---- template lookup and region buffers -----------------------------------
// 0 with the template's path in path (kFwAreaTemplatePath bytes), or 194 with
// the last path tried.
int FindFWAreaTemplateDir(char* path, std::uint16_t ssdid, std::uint16_t ssvid, int kind);
std::uint8_t* GetOptionRomRegionBuffer(void);
void FreeOptionRomRegionBuffer(void);
std::uint8_t* GetOptionRomBufferReadFromFile(void);
void FreeOptionRomBufferReadFromFile(void);

// ---- line classifiers and field readers -----------------------------------
int GetIndex(const char* text, char character, int start);
void ignoreWhiteSpace(char* text);
std::uint16_t parseFwAreaDataType(char* line);
std::uint16_t getFwAreaDataType(void);
int getFwAreaDataCharSize(const char* line, int position);
void getFwAreaDataChar(const char* line, int count, std::uint8_t* out);
int getFwAreaDataNumSize(const char* line, int position);
// The encoded bytes of the line's value behind the pending partial byte, or
// FA_ERROR_CODE when the value has no hexadecimal digit or does not fit
// width bits (it would spill into the next field's bits).
int getFwAreaDataNumBufSize(const char* line, int width, std::uint8_t pendingByte, int pendingBits);
int getFwAreaDataNumBufUsed(void);
int getFwAreaDataNum(std::uint8_t* out);
std::uint16_t parseHex32DataType(char* line);
std::uint16_t getHex32DataType(void);
std::uint16_t parseBirchBoardConfigDataType(char* line);
// The flash jump table's phrases; the type word is read with getFwAreaDataType.
std::uint16_t parseFJTableDataType(char* line);

// ---- merges -----------------------------------------------------------------
int updateFwAreaBuffer(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size, int region);
int updateBufferFromHex32File(SDMDevice* device, const char* dataFilePath, std::uint8_t* image, int size,
                              int unused);

// ---- writer ------------------------------------------------------------------
// imageSize bounds every read of the image: a template that describes more
// than the image stops the save with 11; 1 when the template cannot be
// opened. The file is replaced whole or not at all: kFwAreaFileNotWritten
// when it cannot be (a link or anything but a plain file stands at
// outputPath, or a write, its sync or the rename fails).
inline constexpr int kFwAreaFileNotWritten = 170;
int WriteFwAreaBufferToFile(const std::uint8_t* image, const char* templatePath, const char* outputPath,
                            std::uint16_t ssdid, std::uint16_t ssvid, std::uint32_t imageSize);
char* BuildFwAreaPrefixStringFromFile(FILE* templateFile, FILE* output, int* byteCount, int* bitCount,
                                      std::uint16_t ssdid, std::uint16_t ssvid);
void initialize_FwAreaOffset(FwAreaOffset* offset);
void inc_FwAreaOffset(int bytes, int bits, FwAreaOffset* offset);
int RetrieveFwAreaData(const std::uint8_t* image, const FwAreaOffset* offset, int bit, int order);

}  // extern "C"

namespace zvfwarea {

// Allocates (zero-filled) the region buffer of size bytes when none is
// held, or when the one held has another size; null when out of memory.
std::uint8_t* allocate_region_buffer(std::uint32_t size);
// Puts a copy of image into the file-image buffer, reallocated when its
// length differs; false when out of memory.
bool store_file_buffer(const std::uint8_t* image, std::uint32_t size);
std::uint32_t file_buffer_size();

}  // namespace zvfwarea
