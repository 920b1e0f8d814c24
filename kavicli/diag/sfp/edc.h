#pragma once
// The EDC chip on a port's transceiver path: its application firmware from
// an Intel HEX file built into 68-byte download blocks and loaded through
// the chip's boot loader, and the queries of its version and status
// registers. Every transfer is a transceiver read or write at the device
// address the user chose.
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct SDMDevice;

// One download write: command, block number (address >> 6, most
// significant byte first), 64 data bytes, the 8-bit sum of bytes 1-66.
#pragma pack(push, 1)
typedef struct EdcImageBlock {
  std::uint8_t Command;
  std::uint8_t BlockHigh;
  std::uint8_t BlockLow;
  std::uint8_t Data[64];
  std::uint8_t Sum;
} EdcImageBlock;
#pragma pack(pop)
static_assert(sizeof(EdcImageBlock) == 68, "EdcImageBlock");
static_assert(offsetof(EdcImageBlock, Data) == 3 && offsetof(EdcImageBlock, Sum) == 67, "EdcImageBlock");

extern "C" {

// 0, 1 (cannot open) or 438 (not an application image).
int checkVitessEdcHexFile(const char* fileName);
// Adds one HEX line to the block at position; count is the block's bytes
// so far (68 when complete); flush is set when the block was closed early
// and the same line must be passed again. 0, 430 or 432.
int parseline(const char* line, std::uint8_t* position, int* count, int* flush);
// 0, 431 (size) or 432 (a block sum).
int ValidateSFPBuffer(const std::uint8_t* image, std::uint32_t size);
std::uint8_t* GetEdcFirmwareBuffer(void);
void FreeEdcFirmwareBuffer(void);

int UpdateAdapterEDCChipset(SDMDevice* device, std::uint16_t devAddr, const char* fileName, std::uint32_t fileSize);
int UpdateEDCChipsetAllHBAs(void);

void parsefile(std::FILE* out, std::FILE* in);
void writebin(std::FILE* out, const std::uint8_t* block);
void display(const std::uint8_t* block, int count, int flush);

int DisplayAdapterEDCChipsetVersion(SDMDevice* device, std::uint16_t devAddr);
int DisplayEDCChipsetVersiontAllHBAs(void);
int DisplayAdapterEDCChipsetStatus(SDMDevice* device, std::uint16_t devAddr);
int DisplayEDCChipsetStatusAllHBAs(void);

}  // extern "C"

namespace zvedc {

// Puts the block builder back to its start state (tests).
void reset_builder();

}  // namespace zvedc
