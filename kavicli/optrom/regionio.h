#pragma once
// The main library's flash region reads and writes through the Fibre Channel
// device-management library: three readers that find a region in the
// adapter's layout and read it, and three writers that ride out the reset the
// adapter goes through after a write.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fcmodel/devicedb.h"
#include "sdmapi.h"

extern "C" {

// The whole region into buffer, which must hold the size this call's own
// layout read gives (zv::optrom::read_region takes the buffer's size
// instead). 0 also when the layout does not list the region (nothing read);
// 8 no device; 115 no memory; 38 layout unreadable; 37 no regions or the
// read failed.
int getHBAOptionROMInfos(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region);
// The region's size (0 when unknown), proven readable by a trial read.
// 0; 8; 115; 38; 37 no regions; 36 region not listed, the read failed or
// the critical section could not be entered (nothing read).
int GetOptionROMRegionSize(SDMDevice* device, std::uint32_t region, std::uint32_t* size);
// The region's size and, with a buffer, its content; the buffer must hold
// the size this call's own layout read gives (zv::optrom::region_data takes
// the buffer's size instead). 0; 8; 115 no memory or no buffer (the size is
// still stored); 38; 37; 36 not listed or unreadable, or the critical
// section could not be entered (neither size nor buffer written).
int GetOptionROMRegionData(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region, std::uint32_t* size);

// Each writes one region, at most 30 attempts 10 seconds apart while the
// adapter resets, and answers the device-management status of the last one.
// Ex retries only a busy adapter; Ex2 and Ex3 also an unknown answer. Ex2
// counts "updated, not activated" as success; Ex3 returns it and sets
// *disableReset to 1. A null device answers SDMGT_INVALID_PARAMETER.
SDMGT_STATUS AppUpdateOptionRomEx(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                                  std::uint16_t disableReset);
SDMGT_STATUS AppUpdateOptionRomEx2(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                   std::uint32_t size, std::uint16_t disableReset);
SDMGT_STATUS AppUpdateOptionRomEx3(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                   std::uint32_t size, std::uint16_t* disableReset);

}  // extern "C"

namespace zv::optrom {

// The readers above with the buffer's size: the size is learnt from one
// layout read and the region found by another, so a region the second read
// gives as larger than capacity is not read. read_region answers as
// getHBAOptionROMInfos (37 for a region too large), region_data as
// GetOptionROMRegionData (36 for a region too large, its size still stored).
int read_region(SDMDevice* device, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t region);
int region_data(SDMDevice* device, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t region,
                std::uint32_t* size);

// The adapter's flash layout table gives its entries' length in 16 bits,
// 16 bytes an entry: no driver can list more regions than this. A larger
// count is a broken answer, refused before anything is allocated for it.
inline constexpr std::uint32_t kMaxLayoutRegions = 0xFFFF / 16;

// The layout answer as it lies in memory: Size, NoOfRegions, then one
// {Region, Size} row of 8 bytes each.
inline constexpr std::size_t kLayoutHeader = 8;
inline constexpr std::size_t kLayoutRow = 8;

struct LayoutRow {
  std::uint32_t index;
  std::uint32_t region;
  std::uint32_t size;
};

// The rows a layout answer holds: its NoOfRegions, but never more than the
// block has room for (the driver fills what it says, not what we gave it).
std::uint32_t layout_rows(std::span<const std::uint8_t> layout);
std::optional<LayoutRow> layout_row(std::span<const std::uint8_t> layout, std::uint32_t index);

// The device-management calls this subsystem makes, so a test can stand a
// driver in front of them that answers what the simulated host cannot.
struct SdFlashCalls {
  SDMGT_STATUS (*get_layout)(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout);
  SDMGT_STATUS (*get_region)(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                             std::uint32_t region);
  SDMGT_STATUS (*update_ex)(int device, std::uint16_t disable_reset, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t region);
  SDMGT_STATUS (*update_ex2)(int device, std::uint16_t disable_reset, std::uint8_t* buffer, std::uint32_t size,
                             std::uint32_t region);
};
const SdFlashCalls& sd_flash_calls();

// While one lives on a thread, no region write of that thread reaches the
// driver: each is answered as done and only logged, while every read goes
// through. A walk over several regions or adapters runs its steps so once,
// to learn that every step would take its data, before the first write.
class WithheldWrites {
 public:
  WithheldWrites();
  ~WithheldWrites();
  WithheldWrites(const WithheldWrites&) = delete;
  WithheldWrites& operator=(const WithheldWrites&) = delete;
};
bool writes_withheld();
// The whole option ROM and the online flash session (zv::optrom::
// sd_online_calls) are withheld with the region writes. Any other change of
// an adapter (an NVRAM write) cannot be: answered as done it would be made
// twice, once by the rehearsal and once for real. True, after saying that
// `what` is not changed while the update is rehearsed, when writes are
// withheld on this thread; the caller then refuses without calling the
// driver.
bool change_refused(const char* what);
// Called as the outermost withholding begins (true) and ends (false), so a
// test can read the adapters' state around each rehearsal. Null: none.
using WithheldWatch = void (*)(bool begins);
void watch_withheld(WithheldWatch watch);

// The whole option ROM of the oldest chips, which the library does not
// open: a test stands a driver in front of the two calls the same way.
struct SdWholeRomCalls {
  SDMGT_STATUS (*get_whole)(std::int32_t device, std::uint16_t port, void* buffer, std::uint32_t size);
  SDMGT_STATUS (*update_whole)(std::int32_t device, std::uint16_t port, void* buffer, std::uint32_t size);
};
// Null puts the library's own calls back.
void set_sd_whole_rom_calls(const SdWholeRomCalls* calls);
SDMGT_STATUS get_whole_option_rom(int device, void* buffer, std::uint32_t size);
SDMGT_STATUS update_whole_option_rom(int device, void* buffer, std::uint32_t size);

// The adapter's layout rows in order, read with the two calls: result 0,
// 115 no memory, 38 the layout call failed (status holds its answer), 37
// no rows.
struct LayoutRows {
  int result = 0;
  SDMGT_STATUS status = SDMGT_NONE;
  std::vector<LayoutRow> rows;
};
LayoutRows read_layout_rows(SDMDevice* device, const char* who);
// 0 when the read gave rows; otherwise the status an update flow refuses
// with and the message it shows (port instance named).
int layout_refusal(const LayoutRows& layout, unsigned long instance, std::string& message);
// Null puts the library's own calls back; the table must outlive its use.
void set_sd_flash_calls(const SdFlashCalls* calls);

}  // namespace zv::optrom
