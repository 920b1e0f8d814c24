#pragma once
// The flash memo block of the Birch and Dorrit boards (chip type 24 and
// up): which family firmware and multi-boot versions the last flash update
// wrote, the image's build date, the writing tool and when.
#include <cstddef>
#include <cstdint>

#include "optrom/multiboot_versions.h"

struct SDMDevice;

extern "C" {

struct __attribute__((packed)) SFlashMemoBlock {
  std::uint32_t signature;  // "FMBS"
  std::uint32_t length;     // in 32-bit words: 12
  std::uint32_t version;    // 3
  std::uint32_t checksum;   // the twelve words sum to 0
  std::uint8_t ffv_ver[4];  // major, minor, build, sub-minor
  std::uint8_t mbi_ver[3];
  std::uint8_t reserved0;
  char bld_time[8];  // "YYYYMMDD", no terminator
  char tool_id[4];
  std::uint16_t upd_year;
  std::uint8_t upd_month;
  std::uint8_t upd_day;
  std::uint8_t upd_hour;
  std::uint8_t upd_min;
  std::uint8_t upd_sec;
  std::uint8_t reserved1;
  std::uint8_t tool_ver[4];
};
static_assert(sizeof(SFlashMemoBlock) == 48);
static_assert(offsetof(SFlashMemoBlock, ffv_ver) == 16 && offsetof(SFlashMemoBlock, reserved0) == 23 &&
              offsetof(SFlashMemoBlock, bld_time) == 24 && offsetof(SFlashMemoBlock, tool_id) == 32 &&
              offsetof(SFlashMemoBlock, upd_year) == 36 && offsetof(SFlashMemoBlock, reserved1) == 43 &&
              offsetof(SFlashMemoBlock, tool_ver) == 44);

enum {
  FLASH_MEMO_SIGNATURE = 0x53424D46,
  FLASH_MEMO_REGION = 0xDF,
  FLASH_MEMO_REGION_CHIP24 = 0x89,
};

int isCorrectFlashMemoBlockSignature(const std::uint8_t* block, int length);
int VerifyChecksum32Bit(const std::uint8_t* words, int length, int count);
int UpdateFlashMemoBlockData(SDMDevice* device, std::uint8_t* region, std::uint32_t length,
                             const MultibootVersions* versions);
int UpdateFlashMemoBlockRegion(SDMDevice* device, const MultibootVersions* versions);
int GetAdapterFlashMemoBlock(SDMDevice* device, SFlashMemoBlock* block);
char* GetAbbreviationNameOfMonth(int month, char* buffer, int length);
int DisplayAdapterFlashMemoBlock(SDMDevice* device, int mode);
int RetrieveFFVVersionFromAdapter(SDMDevice* device, char* buffer, int size, int fallback);
int DisplayFFVVersionFromAdapter(SDMDevice* device);

}  // extern "C"

namespace zv::optrom {

// The display's name of a tool identifier (four characters, any case).
const char* memo_tool_name(const char* toolId);
// The lines of a valid block as the display prints them in mode 0, 1 or 2.
void print_memo_block(const SFlashMemoBlock& block, int mode);

}  // namespace zv::optrom
