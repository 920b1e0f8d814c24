// A mutated multi-region file through the whole K7X, 0x8001, Birch and Cedar
// converged updates (validation, combine, region walk) against a flash held in
// memory: a refused file writes nothing, a successful run wrote every region
// of its set (the K7X flow its seven regions, the others at least one region
// of the image, not only VPDs and the memo block), and the file is only ever
// read inside its own length (the flows read it into a buffer of exactly
// that).
// The Cedar combine runs over the same file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "cnaflash/multiboot/cedar.h"
#include "optrom/request.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "optrom/ebbard.h"
#include "optrom/k7x.h"
#include "optrom/regionio.h"
#include "zv/clock.h"
#include "../../support/mem_flash.h"

#include "core/ossimpl.h"

namespace {


constexpr zv::optrom::SdFlashCalls kCalls{zvfuzz::mem_flash_layout<16>, zvfuzz::mem_flash_read,
                                           zvfuzz::mem_flash_write, zvfuzz::mem_flash_write};

SDMDevice device(std::uint16_t id, std::uint16_t revision) {
  SDMDevice d{};
  d.DeviceHandle = 1;
  d.DeviceChipProperty.DeviceID = id;
  d.DeviceChipProperty.SubSystemID = 0x0184;
  d.DeviceChipProperty.SubVendorID = 0x1E5A;
  d.DeviceChipProperty.ChipType = revision;
  std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "ZV8152");
  return d;
}

zv::VirtualClock g_clock;

bool written(const zvfuzz::MemFlash& f, std::uint32_t code) {
  return std::find(f.writes.begin(), f.writes.end(), code) != f.writes.end();
}

// The VPDs and the flash memo block: a run that wrote only these wrote
// nothing of the image.
bool beside_image(std::uint32_t code) {
  return code == 0x81 || code == 0x14 || code == 0x16 || code == 0x2C || code == 0x2D || code == 0xDF;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  zv::set_clock(&g_clock);
  OSSInitCriticalSection();
  zv::optrom::set_sd_flash_calls(&kCalls);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x100000) return 0;
  const zvfuzz::MemFile image(data, size);
  if (!image.ok()) return 0;
  const char* path = image.path();

  struct Run {
    zvfuzz::MemFlash flash;
    SDMDevice dev;
    int (*flow)(SDMDevice*, const char*, std::uint16_t);
    int write_failures_from, write_failures_to;  // the flow's own write-failure statuses
    std::vector<std::uint32_t> set;               // every region a successful run writes; empty: any one
  };
  Run runs[] = {
      {zvfuzz::mem_flash_board({{0x07, 0x8000}, {0x4F, 0x8000}, {0x2E, 0x8000}, {0x70, 0x4000}, {0x72, 0x20000}, {0x73, 0x20000},
              {0x97, 0x8000}, {0x81, 0x400}}),
       device(0x8021, 0x58), CNAK7ORevA0ptionROMRegionUpdate, 0, 0, {0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x97}},
      {zvfuzz::mem_flash_board({{0x07, 0x8000}, {0x4F, 0x8000}, {0x2E, 0x8000}, {0x70, 0x4000}, {0x72, 0x20000}, {0x73, 0x20000},
              {0x74, 0x8000}, {0x81, 0x400}}),
       device(0x8021, 0x54), CNAK7ORevA0ptionROMRegionUpdate, 0, 0, {0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x74}},
      {zvfuzz::mem_flash_board({{0x2E, 0x8000}, {0x41, 0x2000}, {0x45, 0x4000}, {0x40, 0x4000}, {0x07, 0x8000}, {0x01, 0x8000},
              {0x14, 0x200}, {0x16, 0x200}, {0x2C, 0x200}, {0x2D, 0x200}}),
       device(0x8001, 0), CNAOptionROMRegionUpdate, 455, 460, {}},
      {zvfuzz::mem_flash_board({{0x07, 0x8000}, {0x2E, 0x8000}, {0xA2, 0x8000}, {0x4F, 0x8000}, {0x70, 0x1000}, {0x72, 0x1000},
              {0x73, 0x1000}, {0xA4, 0x8000}, {0x01, 0x8000}, {0x97, 0x8000}, {0x81, 0x400}, {0x14, 0x200},
              {0x16, 0x200}, {0xDF, 0x1000}}),
       device(0x8031, 0), CNABirchOptionROMRegionUpdate, 0, 0, {}},
      {zvfuzz::mem_flash_board({{0x2E, 0x8000}, {0xA2, 0x8000}, {0x4F, 0x8000}, {0x70, 0x1000}, {0x72, 0x1000}, {0x73, 0x1000},
              {0xB1, 0x1000}, {0xA3, 0x1000}, {0x97, 0x8000}, {0x81, 0x400}}),
       device(0x8044, 0), CNACedarOptionROMRegionUpdate, 0, 0, {}},
  };
  for (Run& r : runs) {
    zvfuzz::mem_flash() = &r.flash;
    const int rc = r.flow(&r.dev, path, 0);
    // Writes never fail here: any status but success, an incomplete walk or
    // a write failure is a refusal before the first write.
    const bool may_have_written =
        rc == 0 || rc == 34 || (rc >= r.write_failures_from && rc <= r.write_failures_to && rc != 0);
    if (!may_have_written && !r.flash.writes.empty()) __builtin_trap();
    if (rc != 0) continue;
    for (std::uint32_t code : r.set)
      if (!written(r.flash, code)) __builtin_trap();
    if (std::all_of(r.flash.writes.begin(), r.flash.writes.end(), beside_image)) __builtin_trap();
  }
  zvfuzz::mem_flash() = nullptr;
  // The Cedar update buffer from the same file, for any chip revision: the
  // copies stay inside both buffers of the file's length.
  std::vector<std::uint8_t> file(data, data + size), update(size, 0);
  sHbaIdentifiers ids{};
  for (std::uint32_t revision : {0u, 0x54u}) {
    ids.chipRev = static_cast<std::uint16_t>(revision);
    CombineCedarImageComponentsInBuffer(update.data(), file.data(), static_cast<std::uint32_t>(size), 0, 0, ids,
                                        revision);
  }
  return 0;
}
