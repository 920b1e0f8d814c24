#pragma once
// The simulated boards behind the engine's ports, for tests that check what
// a command left in flash: the board of a port, its whole flash, where its
// regions lie and one region's bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fcmodel/list/adapterstatus.h"
#include "zvsim/host.h"
#include "zvsim/state.h"

namespace zvtest {

// The current host's board with the port's serial number; the host is kept
// until the next call, so the reference stays good that long.
inline const zvsim::Adapter& sim_board(SDMDevice* d) {
  static std::shared_ptr<const zvsim::Host> host;
  host = zvsim::current_host();
  char serial[64] = "";
  GetAdapterSerialNo(d, serial);
  for (const zvsim::Adapter& a : host->adapters)
    if (a.serial == serial) return a;
  throw std::logic_error(std::string("no board ") + serial);
}

// The whole flash as the simulated board holds it.
inline std::vector<std::uint8_t> sim_flash(SDMDevice* d) { return zvsim::flash_image(sim_board(d)); }

// The board's flash layout by region code.
inline std::map<std::uint32_t, zvsim::FlashLayoutRegion> sim_places(SDMDevice* d) {
  std::map<std::uint32_t, zvsim::FlashLayoutRegion> out;
  for (const zvsim::FlashLayoutRegion& r : sim_board(d).flash_layout->regions) out[r.code] = r;
  return out;
}

// The bytes of one region of the board's flash; empty when the layout has
// no such region.
inline std::vector<std::uint8_t> sim_region(SDMDevice* d, std::uint32_t code) {
  const auto where = sim_places(d);
  if (where.count(code) == 0) return {};
  const std::vector<std::uint8_t> all = sim_flash(d);
  const zvsim::FlashLayoutRegion& r = where.at(code);
  return std::vector<std::uint8_t>(all.begin() + r.start, all.begin() + r.start + r.size);
}

}  // namespace zvtest
