#pragma once
// Version-driven updates: the version-control file that names, per adapter
// model, the versions that should be on it and the image carrying them, the
// same record built from an adapter, the update policy by flash mode and the
// wizard commands. Also the flash layout table adapters keep in their flash.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

struct FlashCtrEntry {
  char ssdid[10];
  char ssvid[22];
  char model[32];
  std::uint8_t bios[2];
  std::uint8_t efi[2];
  std::uint8_t fcode[2];
  std::uint8_t firmware[3];
  char image[256];
  std::uint8_t multiboot[3];
  FlashCtrEntry* next;
};

extern FlashCtrEntry* g_VersionCtrEntryList;

// 0; 330 the file cannot be opened; 13 it is larger than any settings file
// (unread); 115 no memory; 15 a line longer than a line is read or a
// version its field cannot hold, the line noted for the refusal's message
// (the list is deleted on a failure). Appends to the global list.
int BuildFlashCtrListFromFile(const char* path);
FlashCtrEntry* GetVersionFromFlashCtrFile(SDMDevice* device, FlashCtrEntry* out);
FlashCtrEntry* BuildFlashCtrListFromHBA(SDMDevice* device, FlashCtrEntry* out);
// 1 update needed, 0 not, by g_iFlashMode.
int GetFlashUpdatePolicy(SDMDevice* device, const FlashCtrEntry* adapter, const FlashCtrEntry* file);
// One byte per dot-separated number of text (split in place), then a 0
// byte, never more than size bytes: 0; -1 for a null text; 15, out left as
// it was, for a negative number, a number past 255 or more numbers than
// size.
int FillVersion(char* text, std::uint8_t* out, int size);
FlashCtrEntry* InsertNewEntry(FlashCtrEntry* entry);
FlashCtrEntry* CreateNewEntry(void);
void DeleteFlashCtrVersionList(void);
void PrintFlashCtrVersionList(const FlashCtrEntry* first);
int updateFlashWizardSingleHBA(SDMDevice* device);
int updateFlashWizardAllHBAs(void);

// The flash layout table: an 8-byte header and 16-byte rows, read from the
// adapter as one 4096-byte block; table points at such a block.
struct __attribute__((packed)) FlashLayoutHeader {
  std::uint16_t fltVersion;
  std::uint16_t fltLength;
  std::uint16_t checksum;
  std::uint16_t reserved;
};
struct __attribute__((packed)) FlashLayoutRow {
  std::uint8_t region_code;
  std::uint8_t reserved_1;
  std::uint8_t attribute;
  std::uint8_t reserved_2;
  std::uint32_t size;
  std::uint32_t begin_address;
  std::uint32_t end_address;
};
static_assert(sizeof(FlashLayoutHeader) == 8 && offsetof(FlashLayoutHeader, fltLength) == 2 &&
              offsetof(FlashLayoutHeader, checksum) == 4);
static_assert(sizeof(FlashLayoutRow) == 16 && offsetof(FlashLayoutRow, attribute) == 2 &&
              offsetof(FlashLayoutRow, size) == 4 && offsetof(FlashLayoutRow, begin_address) == 8 &&
              offsetof(FlashLayoutRow, end_address) == 12);
inline constexpr std::size_t kFlashLayoutBlock = 4096;

int ValidateFlashLayout(const std::uint8_t* table);
const FlashLayoutRow* GetFlashLayoutEntryByRegionCode(const std::uint8_t* table, std::uint32_t region);
std::uint16_t GetFlashLayoutVersion(const std::uint8_t* table);
// Frees a table from the standard allocator and clears the pointer.
void DestroyFlashLayout(std::uint8_t** table);

}  // extern "C"

namespace zv::optrom {

// The rows a table holds: its length / 16, counted in 8 bits, never more
// than its block has room for.
std::uint32_t flash_layout_rows(const std::uint8_t* table);

// What a version-driven walk over every adapter did: adapters updated, the
// ports they and the ports with nothing to do count, and needed updates that
// failed.
struct WizardTally {
  int adapters = 0;
  int ports = 0;
  int failures = 0;
  // One port's update: its status and the ports it flashed; true when the
  // update failed.
  bool add(int status, unsigned flashed);
  // 0, 331 when no adapter needed an update, 333 when a needed one failed.
  int result() const;
};

}  // namespace zv::optrom
