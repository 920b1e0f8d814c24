/*
 * Routes the questions the diagnostics put to other subsystems through one table of function
 * pointers, which starts as a copy of the defaults. The global functions below read the table
 * afresh on each call, so a newly installed one answers from the next call on. The table is shared
 * and has no lock, so swap it while no other thread is calling.
 */
#include "diag/services.h"

#include "fabric/capabilities.h"
#include "fcoe/statistics.h"

namespace zvdiag {
namespace {

constexpr Services kDefaults = {
    .target_by_wwpn = listed_target_by_wwpn,
    .target_count = listed_target_count,
    .ioctl_module_only_driver = zvfabric::isLinuxIOCTLModuleOnlyDriverVersion,
    .improved_inbox_phase2_driver = zvfabric::isImprovedInboxPhase2DriverVersion,
    .fcoe_link_stats_support = zvfabric::isFCoELinkStatsSupport,
    .firmware_temperature_read = zvfabric::isFirmwareWithTemperatureReadSupport,
    .xgmac_stats = zvfcoe::read_xgmac_stats,
    .sdm_sfp_writes = isSupportedLinuxSdmApi,
};

Services g_services = kDefaults;

}  // namespace

const Services& services() { return g_services; }

// Returns the old table by value, so a test can put it back afterwards. Fill in each member: the
// wrappers call through the pointers without a null check.
Services set_services(const Services* calls) {
  const Services previous = g_services;
  g_services = calls != nullptr ? *calls : kDefaults;
  return previous;
}

}  // namespace zvdiag

SDMTarget* FindTargetInTargetListByWWPN(SDMDevice* device, const std::uint8_t* wwpn) {
  return zvdiag::services().target_by_wwpn(device, wwpn);
}
int GetDiscTargetCount(SDMDevice* device) { return zvdiag::services().target_count(device); }
int isLinuxIOCTLModuleOnlyDriverVersion(const char* version) {
  return zvdiag::services().ioctl_module_only_driver(version);
}
int isImprovedInboxPhase2DriverVersion(const char* version) {
  return zvdiag::services().improved_inbox_phase2_driver(version);
}
int isFCoELinkStatsSupport(const char* version) { return zvdiag::services().fcoe_link_stats_support(version); }
int isFirmwareWithTemperatureReadSupport(const char* version) {
  return zvdiag::services().firmware_temperature_read(version);
}

int GetLinuxXGMACStats(SDMDevice* device, void* block, std::uint32_t size) {
  return zvdiag::services().xgmac_stats(device, block, size);
}

