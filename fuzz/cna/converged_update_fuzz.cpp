// A mutated multi-region file through the converged-adapter library's own
// K7X and 0x8001 updates (validation, combine, region walk, VPD step)
// against a flash held in memory: a file refused before the walk writes
// nothing, a successful run wrote every region of its set, and the file is
// only read inside its own length (the flows copy it into a buffer of
// exactly that length).
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <map>
#include <vector>

#include "cna_lib.h"
#include "converged_shared.h"
#include "converged_update.h"
#include "zv/clock.h"
#include "../support/mem_flash.h"
#include "zv/maker.h"

namespace {

SDMGT_STATUS nvram(int, std::uint16_t, std::uint32_t, std::uint8_t* buffer, std::uint32_t size) {
  std::memset(buffer, 0, size);
  return SDMGT_NONE;
}

std::uint32_t variable(int, std::uint8_t*, EnumNVRAMVar which) {
  return which == NVRAMVarSubSystemVendorID1 ? zv::kMakerPciVendorId : 0x017B;
}

const char* text(SDMGT_STATUS) { return "status"; }

bool written(const zvfuzz::MemFlash& f, std::uint32_t code) {
  return std::find(f.writes.begin(), f.writes.end(), code) != f.writes.end();
}

// A K7X run that succeeded wrote each region the file holds for the card.
bool k7x_set_written(const zvfuzz::MemFlash& f, zv::fu::Bytes file) {
  const int card = zv::fu::zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(file, 0x8021, 0x017B,
                                                                             zv::kMakerPciVendorId);
  if (card < 0) return false;
  const int entries = zv::fu::zvfuILT_Header_GetNumOfRegionEntries(file);
  bool any = false;
  for (int i = 0; i + 1 < entries; ++i) {
    const std::optional<ILT_Region_t> r = zv::fu::zvfuILT_Region_GetRegionByIndex(file, i);
    if (!r || !zv::fu::zvfuCardTypeCompare(r->swapModeCardType, static_cast<std::uint16_t>(card))) continue;
    if (!cna::upd::k7x_written(r->regionType)) continue;
    if (!written(f, r->regionType)) return false;
    any = true;
  }
  return any;
}

// The 0x8001 run wrote some region of the image, not only its VPDs.
bool image_written(const zvfuzz::MemFlash& f) {
  for (std::uint32_t code : f.writes)
    if (code != 0x14 && code != 0x16 && code != 0x2C && code != 0x2D) return true;
  return false;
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
  calls.option_rom_layout = zvfuzz::mem_flash_layout<8>;
  calls.get_option_rom_ex = zvfuzz::mem_flash_read;
  calls.update_option_rom_ex = zvfuzz::mem_flash_write;
  calls.update_option_rom_ex2 = zvfuzz::mem_flash_write;
  calls.get_nvram = nvram;
  calls.get_variable_value = variable;
  calls.error_string = text;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 0x100000) return 0;
  struct Run {
    zvfuzz::MemFlash flash;
    CnaSdDevice dev;
  };
  Run runs[] = {
      {zvfuzz::mem_flash_board({{0x78, 0x8000}, {0x79, 0x8000}, {0x7C, 0x8000}, {0x7E, 0x8000}, {0x7F, 0x8000}, {0x70, 0x4000},
              {0x72, 0x8000}, {0x73, 0x8000}, {0x74, 0x8000}, {0x81, 0x400}}),
       device(0x8021)},
      {zvfuzz::mem_flash_board({{0x2E, 0x8000}, {0x41, 0x2000}, {0x45, 0x4000}, {0x40, 0x4000}, {0x07, 0x8000}, {0x01, 0x8000},
              {0x14, 0x200}, {0x16, 0x200}, {0x2C, 0x200}, {0x2D, 0x200}}),
       device(0x8001)},
  };
  for (Run& r : runs) {
    zvfuzz::mem_flash() = &r.flash;
    std::uint16_t updated = 0;
    const int rc = updateOptionROMSingleHBA(&r.dev, "/nonexistent", &updated, kAllRegions, data,
                                            static_cast<std::uint32_t>(size));
    // Writes never fail here but for a region a writer does not take (the
    // K7X form's 458): any other status but success is a refusal before
    // the first write.
    const bool may_have_written = rc == 0 || rc == CNA_UPD_WRITE || rc == CNA_UPD_PEGTUNE || (rc >= 455 && rc <= 460);
    if (!may_have_written && !r.flash.writes.empty()) __builtin_trap();
    if (rc == 0 && !(r.dev.PciDeviceId == 0x8001 ? image_written(r.flash)
                                                 : k7x_set_written(r.flash, zv::fu::Bytes(data, size))))
      __builtin_trap();
  }
  zvfuzz::mem_flash() = nullptr;
  return 0;
}
