// Two image-status headers and a multi-region file, both mutated, through
// the Dorrit boards' offline and online updates against a flash held in
// memory, and through the active-set query and the decisions of both
// updates: a refused file writes nothing, a successful run wrote every
// region of its set, the status regions are written only after every region
// of the set, and every answer stays in its range.
// Input: 16 bytes of the primary header, 16 of the secondary, then the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "cnaflash/multiboot/activeset.h"
#include "cnaflash/multiboot/dorrit.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "optrom/dorrit.h"
#include "optrom/flowsupport.h"
#include "optrom/imagestatus.h"
#include "optrom/regionio.h"
#include "zv/clock.h"
#include "../../support/mem_flash.h"

namespace {


constexpr zv::optrom::SdFlashCalls kCalls{zvfuzz::mem_flash_layout<16>, zvfuzz::mem_flash_read,
                                           zvfuzz::mem_flash_write, zvfuzz::mem_flash_write};

SDMGT_STATUS caps(int, std::uint16_t, std::uint64_t* value) {
  *value = 4;
  return SDMGT_NONE;
}
SDMGT_STATUS start(int, std::uint16_t, std::int32_t* token) {
  *token = 7;
  return SDMGT_NONE;
}
SDMGT_STATUS attributes(int, std::uint16_t, std::uint64_t, std::uint32_t) { return SDMGT_NONE; }
SDMGT_STATUS end(int, std::uint16_t, std::int32_t) { return SDMGT_NONE; }
SDMGT_STATUS activate(int, std::uint16_t) { return SDMGT_NONE; }
constexpr zv::optrom::SdOnlineCalls kSession{caps, start, attributes, end, activate};

zvfuzz::MemFlash board(const std::uint8_t* headers) {
  zvfuzz::MemFlash f = zvfuzz::mem_flash_board(
      {{0x9E, 0x1000}, {0x9F, 0x1000}, {0x07, 0x8000}, {0x09, 0x8000}, {0xE1, 0x1000}, {0xE5, 0x1000},
       {0xD3, 0x1000}, {0xD1, 0x1000}, {0x01, 0x8000}, {0x02, 0x8000}, {0x14, 0x200}, {0x16, 0x200},
       {0xD4, 0x200}, {0xD6, 0x200}, {0xDF, 0x1000}, {0x95, 0x1000}, {0x96, 0x1000}});
  std::memcpy(f.regions[0x95].data(), headers, 16);
  std::memcpy(f.regions[0x96].data(), headers + 16, 16);
  return f;
}

SDMDevice device() {
  SDMDevice d{};
  d.DeviceHandle = 1;
  d.DeviceChipProperty.DeviceID = 0x2071;
  std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "ZV2772");
  // The subsystem IDs the flows read from the board's NVRAM (with no driver
  // behind the handle, whatever the library answers) are its PCI ones too,
  // as the online update requires; the seeds' card lists name them.
  const zv::optrom::SubsystemIds ids = zv::optrom::nvram_ids(&d);
  d.DeviceChipProperty.SubVendorID = ids.ssvid;
  d.DeviceChipProperty.SubSystemID = ids.ssdid;
  return d;
}

bool status_region(std::uint32_t code) { return code == 0x95 || code == 0x96; }

// The regions of each image set the board's layout holds.
constexpr std::uint32_t kPrimarySet[] = {0x9E, 0x07, 0xE1, 0xD3, 0xD1, 0x01};
constexpr std::uint32_t kSecondarySet[] = {0x9F, 0x09, 0xE5, 0xD3, 0xD1, 0x02};

template <std::size_t n>
bool whole_set(const std::vector<std::uint32_t>& writes, std::size_t upto, const std::uint32_t (&set)[n]) {
  for (std::uint32_t code : set)
    if (std::find(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(upto), code) ==
        writes.begin() + static_cast<std::ptrdiff_t>(upto))
      return false;
  return true;
}

zv::VirtualClock g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  zv::set_clock(&g_clock);
  OSSInitCriticalSection();
  zv::optrom::set_sd_flash_calls(&kCalls);
  zv::optrom::set_sd_online_calls(&kSession);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 32 || size > 0x100000) return 0;
  const std::uint8_t* headers = data;

  // The decisions of both updates over what the headers say.
  const std::uint8_t masks[2] = {
      static_cast<std::uint8_t>(isImageStatusRegionValid(headers) ? getImageStatusMask(headers) : 2),
      static_cast<std::uint8_t>(isImageStatusRegionValid(headers + 16) ? getImageStatusMask(headers + 16) : 2)};
  const std::uint16_t gens[2] = {getImageStatusGenerationNumber(headers), getImageStatusGenerationNumber(headers + 16)};
  const auto online = zv::multiboot::online_status_plan(masks[0], masks[1], gens[0], gens[1]);
  if (online.set != 1 && online.set != 2) __builtin_trap();
  // The set written gets a generation above the other's, or the wrap's 1.
  const std::uint16_t written = online.set == 1 ? online.primary : online.secondary;
  const std::uint16_t other = online.set == 1 ? online.secondary : online.primary;
  if (written != 1 && written <= other && masks[0] != 2 && masks[1] != 2) __builtin_trap();
  const auto offline = zv::multiboot::offline_status_plan(masks[0], masks[1], gens[0], gens[1]);
  // Offline rewrites only a readable pair that does not already say primary.
  if (offline.rewrite && (masks[0] == 2 || masks[1] == 2 || (masks[0] == 1 && masks[1] == 0))) __builtin_trap();

  const zvfuzz::MemFile file(data + 32, size - 32);
  if (!file.ok()) return 0;
  const char* path = file.path();

  for (int (*flow)(SDMDevice*, const char*, std::uint16_t) : {DorritFlashUpdate, DorritOnlineFlashUpdate}) {
    zvfuzz::MemFlash flash = board(headers);
    zvfuzz::mem_flash() = &flash;
    SDMDevice dev = device();
    for (std::uint32_t region : {0x95u, 0x96u}) {
      std::uint8_t mask = 0;
      std::uint16_t generation = 0;
      const int rc = GetAdapterFlashActiveRegionInfo(&dev, region, &mask, &generation);
      if (rc != 0 && rc != -1) __builtin_trap();
      if (rc != 0 && (mask != 0 || generation != 0)) __builtin_trap();
    }
    const int rc = flow(&dev, path, 0);
    const bool may_have_written = rc == 0 || rc == 201 || rc == 458 || rc == 459 || (rc >= 510 && rc <= 514) ||
                                  rc == 523 || rc == 524;
    if (!may_have_written && !flash.writes.empty()) __builtin_trap();
    // No image region after a status region: the set is whole before it is
    // marked.
    bool marked = false;
    for (std::uint32_t code : flash.writes) {
      if (status_region(code)) marked = true;
      else if (marked && code != 0xDF && code != 0x14 && code != 0x16 && code != 0xD4 && code != 0xD6)
        __builtin_trap();
    }
    // Before the first status write, and by the end of a run that reports
    // the set written, one set was written whole: the offline update's
    // primary set, or either set online.
    const std::vector<std::uint32_t>& w = flash.writes;
    const std::size_t first_status =
        static_cast<std::size_t>(std::find_if(w.begin(), w.end(), status_region) - w.begin());
    const bool online_flow = flow == DorritOnlineFlashUpdate;
    const auto whole = [&](std::size_t upto) {
      return whole_set(w, upto, kPrimarySet) || (online_flow && whole_set(w, upto, kSecondarySet));
    };
    if (first_status < w.size() && !whole(first_status)) __builtin_trap();
    const bool set_written = rc == 0 || rc == 201 || rc == 523 || rc == 524;
    if (set_written && !whole(w.size())) __builtin_trap();
  }
  zvfuzz::mem_flash() = nullptr;
  return 0;
}
