// The option-ROM and flash-region services the menus ask, through one table
// tests can replace.
#include "core/frontend.h"
#include "menus/buildmenu.h"

namespace zvmenus {

namespace {

constexpr RegionServices kBuiltIn = {
    .option_rom_status = disableOptionROMCmdOnHBA,
    .fw_preload_version = GetFwPreloadVersionFromAdapter,
    .serdes_version = GetSerdesVersionFromAdapter,
    .mpi_cfg_version = GetMpiCfgVersionFromAdapter,
};

RegionServices g_services = kBuiltIn;

}  // namespace

const RegionServices& region_services() { return g_services; }

RegionServices set_region_services(const RegionServices* services) {
  const RegionServices previous = g_services;
  g_services = services != nullptr ? *services : kBuiltIn;
  return previous;
}

}  // namespace zvmenus
