// A mutated multi-region file through the converged-adapter library's own
// K7X and 0x8001 updates (validation, combine, region walk, VPD step)
// against a flash held in memory: a file refused before the walk writes
// nothing, and the file is only read inside its own length (the flows copy
// it into a buffer of exactly that length).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "cna_lib.h"
#include "converged_update.h"
#include "zv/clock.h"
#include "zv/maker.h"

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
  out->Size = count * 8;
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

SDMGT_STATUS nvram(int, std::uint16_t, std::uint32_t, std::uint8_t* buffer, std::uint32_t size) {
  std::memset(buffer, 0, size);
  return SDMGT_NONE;
}

std::uint32_t variable(int, std::uint8_t*, EnumNVRAMVar which) {
  return which == NVRAMVarSubSystemVendorID1 ? zv::kMakerPciVendorId : 0x017B;
}

const char* text(SDMGT_STATUS) { return "status"; }

Flash board(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows) {
  Flash f;
  for (auto [code, size] : rows) f.regions[code] = std::vector<std::uint8_t>(size, 0xFF);
  return f;
}

CnaSdDevice device(std::uint16_t id) {
  CnaSdDevice d{};
  d.Device = 1;
  d.PortCount = 2;
  d.PciDeviceId = id;
  std::memcpy(d.Model, "ZV8152", 7);
  return d;
}

zv::VirtualClock g_clock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zv::set_clock(&g_clock);
  // The library's table of the Fibre Channel library's calls is filled at
  // load; here it points at the flash above.
  auto& calls = const_cast<cna::SdCalls&>(cna::sd());
  calls.option_rom_layout = layout;
  calls.get_option_rom_ex = read;
  calls.update_option_rom_ex = write;
  calls.update_option_rom_ex2 = write;
  calls.get_nvram = nvram;
  calls.get_variable_value = variable;
  calls.error_string = text;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 0x100000) return 0;
  struct Run {
    Flash flash;
    CnaSdDevice dev;
  };
  Run runs[] = {
      {board({{0x78, 0x8000}, {0x79, 0x8000}, {0x7C, 0x8000}, {0x7E, 0x8000}, {0x7F, 0x8000}, {0x70, 0x4000},
              {0x72, 0x8000}, {0x73, 0x8000}, {0x74, 0x8000}, {0x81, 0x400}}),
       device(0x8021)},
      {board({{0x2E, 0x8000}, {0x41, 0x2000}, {0x45, 0x4000}, {0x40, 0x4000}, {0x07, 0x8000}, {0x01, 0x8000},
              {0x14, 0x200}, {0x16, 0x200}, {0x2C, 0x200}, {0x2D, 0x200}}),
       device(0x8001)},
  };
  for (Run& r : runs) {
    g_flash = &r.flash;
    std::uint16_t updated = 0;
    const int rc = updateOptionROMSingleHBA(&r.dev, "/nonexistent", &updated, kAllRegions, data,
                                            static_cast<std::uint32_t>(size));
    // Writes never fail here but for a region a writer does not take (the
    // K7X form's 458): any other status but success is a refusal before
    // the first write.
    const bool may_have_written = rc == 0 || rc == CNA_UPD_WRITE || rc == CNA_UPD_PEGTUNE || (rc >= 455 && rc <= 460);
    if (!may_have_written && r.flash.writes != 0) __builtin_trap();
  }
  g_flash = nullptr;
  return 0;
}
