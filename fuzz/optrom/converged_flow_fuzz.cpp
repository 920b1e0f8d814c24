// A mutated multi-region file through the whole K7X, 0x8001, Birch and Cedar
// converged updates (validation, combine, region walk) against a flash held in
// memory: a refused file writes nothing, and the file is only ever read
// inside its own length (the flows read it into a buffer of exactly that).
// The Cedar combine runs over the same file.
#include <sys/mman.h>
#include <unistd.h>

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

#include "core/ossimpl.h"

namespace {

struct Flash {
  std::map<std::uint32_t, std::vector<std::uint8_t>> regions;
  int writes = 0;
};
Flash* g_flash = nullptr;

SDMGT_STATUS layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* out) {
  const auto count = static_cast<std::uint32_t>(g_flash->regions.size());
  if (out->NoOfRegions < count) {
    out->NoOfRegions = count;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  out->Size = count * 16;
  out->NoOfRegions = count;
  auto* rows = reinterpret_cast<std::uint8_t*>(out) + 8;
  for (const auto& [code, bytes] : g_flash->regions) {
    const SDM_OPT_ROM_REGION r{code, static_cast<std::uint32_t>(bytes.size())};
    std::memcpy(rows, &r, sizeof r);
    rows += sizeof r;
  }
  return SDMGT_NONE;
}

SDMGT_STATUS read(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t region) {
  auto it = g_flash->regions.find(region);
  if (it == g_flash->regions.end() || size > it->second.size()) return SDMGT_INVALID_PARAMETER;
  std::memcpy(buffer, it->second.data(), size);
  return SDMGT_NONE;
}

SDMGT_STATUS write(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t region) {
  auto it = g_flash->regions.find(region);
  if (it == g_flash->regions.end() || size > it->second.size()) return SDMGT_INVALID_PARAMETER;
  std::memcpy(it->second.data(), buffer, size);
  ++g_flash->writes;
  return SDMGT_NONE;
}

constexpr zv::optrom::SdFlashCalls kCalls{layout, read, write, write};

Flash board(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows) {
  Flash f;
  for (auto [code, size] : rows) f.regions[code] = std::vector<std::uint8_t>(size, 0xFF);
  return f;
}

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
  const int fd = memfd_create("image", 0);
  if (fd < 0) return 0;
  if (size != 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

  struct Run {
    Flash flash;
    SDMDevice dev;
    int (*flow)(SDMDevice*, const char*, std::uint16_t);
    int write_failures_from, write_failures_to;  // the flow's own write-failure statuses
  };
  Run runs[] = {
      {board({{0x07, 0x8000}, {0x4F, 0x8000}, {0x2E, 0x8000}, {0x70, 0x4000}, {0x72, 0x20000}, {0x73, 0x20000},
              {0x97, 0x8000}, {0x81, 0x400}}),
       device(0x8021, 0x58), CNAK7ORevA0ptionROMRegionUpdate, 0, 0},
      {board({{0x07, 0x8000}, {0x4F, 0x8000}, {0x2E, 0x8000}, {0x70, 0x4000}, {0x72, 0x20000}, {0x73, 0x20000},
              {0x74, 0x8000}, {0x81, 0x400}}),
       device(0x8021, 0x54), CNAK7ORevA0ptionROMRegionUpdate, 0, 0},
      {board({{0x2E, 0x8000}, {0x41, 0x2000}, {0x45, 0x4000}, {0x40, 0x4000}, {0x07, 0x8000}, {0x01, 0x8000},
              {0x14, 0x200}, {0x16, 0x200}, {0x2C, 0x200}, {0x2D, 0x200}}),
       device(0x8001, 0), CNAOptionROMRegionUpdate, 455, 460},
      {board({{0x07, 0x8000}, {0x2E, 0x8000}, {0xA2, 0x8000}, {0x4F, 0x8000}, {0x70, 0x1000}, {0x72, 0x1000},
              {0x73, 0x1000}, {0xA4, 0x8000}, {0x01, 0x8000}, {0x97, 0x8000}, {0x81, 0x400}, {0x14, 0x200},
              {0x16, 0x200}, {0xDF, 0x1000}}),
       device(0x8031, 0), CNABirchOptionROMRegionUpdate, 0, 0},
      {board({{0x2E, 0x8000}, {0xA2, 0x8000}, {0x4F, 0x8000}, {0x70, 0x1000}, {0x72, 0x1000}, {0x73, 0x1000},
              {0xB1, 0x1000}, {0xA3, 0x1000}, {0x97, 0x8000}, {0x81, 0x400}}),
       device(0x8044, 0), CNACedarOptionROMRegionUpdate, 0, 0},
  };
  for (Run& r : runs) {
    g_flash = &r.flash;
    const int rc = r.flow(&r.dev, path, 0);
    // Writes never fail here: any status but success, an incomplete walk or
    // a write failure is a refusal before the first write.
    const bool may_have_written =
        rc == 0 || rc == 34 || (rc >= r.write_failures_from && rc <= r.write_failures_to && rc != 0);
    if (!may_have_written && r.flash.writes != 0) __builtin_trap();
  }
  g_flash = nullptr;
  close(fd);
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
