// The manufacturing mode's wrappers of the feature-configuration, user-info,
// active and default configuration area updates.
#include "cli/request.h"
#include "mfgcfg/areas/areaupdate.h"
#include "mfgcfg/zmfg.h"

namespace {

using namespace zvzmfg;

// True when the caller's selector is exactly this family and admits also takes the chip for it. A
// chip of this family under another selector gives false, so a run aimed at one family does not
// match ports of the next through this test. The two predicates below follow the same pattern, and
// the one handed to family_port for a single port is also the one handed to family_all for that
// family's sweep.
bool only_k7x(int selector, int chip) { return selector == kK7x && admits(kK7x, chip); }
bool only_birch(int selector, int chip) { return selector == kBirch && admits(kBirch, chip); }
bool only_cedar(int selector, int chip) { return selector == kCedar && admits(kCedar, chip); }

// "-ibm" boards carry their own subsystem IDs: a Birch feature area built
// from a template of other IDs is not a failed port in such a run.
bool ibm_waiver(int result) { return result == 11 && GetOEMTypeFromCmdLine() == 3; }

// Binds the region, because the shared updater takes three arguments while the updaters handed to
// family_port take a port and a path. Region 0x93 is the active configuration. K7x has an updater
// of its own, whereas the Birch and Cedar adapters below run the same one.
int activecfg_k7x(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFileForK7X(port, path, 0x93); }
int activecfg_birch(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFile(port, path, 0x93); }
int activecfg_cedar(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFile(port, path, 0x93); }
// The default configuration goes through the same updaters as the active one, with region 0x91 as
// the sole difference. A change to either updater therefore reaches both areas, and a wrong region
// here would overwrite the other one.
int defaultcfg_k7x(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFileForK7X(port, path, 0x91); }
int defaultcfg_birch(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFile(port, path, 0x91); }
int defaultcfg_cedar(SDMDevice* port, const char* path) { return UpdateAdapterActiveConfigAreaFromFile(port, path, 0x91); }

}  // namespace

extern "C" {

// Pairs the Birch predicate with the Birch updater and the feature area's failure code. The two
// must stay of one family: both are plain function pointers, so the compiler would accept a Cedar
// updater here without complaint.
int ZMFGUpdateFeatureConfigAreaFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1802, only_birch, UpdateBirchAdapterFeatureConfigAreaFromFile);
}

int ZMFGUpdateFeatureConfigAreaFromFileToAllBirchHBAPort(const char* path, int selector) {
  // The sweep gets the port wrapper rather than the bare updater, so a port updated by it meets
  // the same selector and chip test as a direct call. The last field is the waiver: result 11 is
  // excused when the command line's OEM type is 3, and counts as it stands under another type.
  return family_all(path, selector, {0, 1802, true, only_birch, ZMFGUpdateFeatureConfigAreaFromFileToBirchHBAPort, ibm_waiver});
}

int ZMFGUpdateFeatureConfigAreaFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1802, only_cedar, UpdateCedarAdapterFeatureConfigAreaFromFile);
}

int ZMFGUpdateFeatureConfigAreaFromFileToAllCedarHBAPort(const char* path, int selector) {
  // With nullptr in the waiver field, a Cedar result of 11 gets no excuse, even in a run whose OEM
  // type is 3.
  return family_all(path, selector, {0, 1802, true, only_cedar, ZMFGUpdateFeatureConfigAreaFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
// Ties each selector to its one-port wrapper and its sweep. There is no K7x row, as the feature
// area has no K7x wrapper to route to. The row count goes to both dispatchers as a literal 2, so a
// new row needs that number raised in both calls.
const Route kFeatureConfigRoutes[] = {
    {{kBirch, 0, 0}, ZMFGUpdateFeatureConfigAreaFromFileToBirchHBAPort, ZMFGUpdateFeatureConfigAreaFromFileToAllBirchHBAPort},
    {{kCedar, 0, 0}, ZMFGUpdateFeatureConfigAreaFromFileToCedarHBAPort, ZMFGUpdateFeatureConfigAreaFromFileToAllCedarHBAPort},
};
}  // namespace

extern "C" {

int ZMFGUpdateFeatureConfigAreaFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, 1802, kFeatureConfigRoutes, 2);
}

// Needs no failure code, unlike the one-port dispatch above: the sweep reached through the route
// already carries 1802.
int ZMFGUpdateFeatureConfigAreaFromFileToAllHBAs(const char* path, int selector) { return all_dispatch(path, selector, kFeatureConfigRoutes, 2); }

int ZMFGUpdateUserInfoRegionFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1600, only_k7x, UpdateAdapterUserInfoAreaFromFileForK7X);
}

int ZMFGUpdateUserInfoRegionFromFileToAllK7XHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1600, true, only_k7x, ZMFGUpdateUserInfoRegionFromFileToK7XHBAPort, nullptr});
}

int ZMFGUpdateUserInfoRegionFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  // Birch and Cedar share one user-info updater, which leaves the predicate as the only thing that
  // tells their wrappers apart.
  return family_port(port, path, selector, 1600, only_birch, UpdateAdapterUserInfoAreaFromFile);
}

int ZMFGUpdateUserInfoRegionFromFileToAllBirchHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1600, true, only_birch, ZMFGUpdateUserInfoRegionFromFileToBirchHBAPort, nullptr});
}

int ZMFGUpdateUserInfoRegionFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1600, only_cedar, UpdateAdapterUserInfoAreaFromFile);
}

int ZMFGUpdateUserInfoRegionFromFileToAllCedarHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1600, true, only_cedar, ZMFGUpdateUserInfoRegionFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
// Three rows here, since K7x has a user-info updater. The literal 3 in the two dispatch calls
// below has to follow this table.
const Route kUserInfoRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateUserInfoRegionFromFileToK7XHBAPort, ZMFGUpdateUserInfoRegionFromFileToAllK7XHBAs},
    {{kBirch, 0, 0}, ZMFGUpdateUserInfoRegionFromFileToBirchHBAPort, ZMFGUpdateUserInfoRegionFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateUserInfoRegionFromFileToCedarHBAPort, ZMFGUpdateUserInfoRegionFromFileToAllCedarHBAs},
};
}  // namespace

extern "C" {

int ZMFGUpdateUserInfoRegionFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, 1600, kUserInfoRoutes, 3);
}

int ZMFGUpdateUserInfoRegionFromFileToAllHBAs(const char* path, int selector) { return all_dispatch(path, selector, kUserInfoRoutes, 3); }

int ZMFGUpdateActiveCfgFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1803, only_k7x, activecfg_k7x);
}

int ZMFGUpdateActiveCfgFromFileToAllK7XHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1803, true, only_k7x, ZMFGUpdateActiveCfgFromFileToK7XHBAPort, nullptr});
}

int ZMFGUpdateActiveCfgFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1803, only_birch, activecfg_birch);
}

int ZMFGUpdateActiveCfgFromFileToAllBirchHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1803, true, only_birch, ZMFGUpdateActiveCfgFromFileToBirchHBAPort, nullptr});
}

int ZMFGUpdateActiveCfgFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1803, only_cedar, activecfg_cedar);
}

int ZMFGUpdateActiveCfgFromFileToAllCedarHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1803, true, only_cedar, ZMFGUpdateActiveCfgFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
// Same shape as the user-info table, again with its length repeated as a literal 3 in both
// dispatch calls.
const Route kActiveCfgRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateActiveCfgFromFileToK7XHBAPort, ZMFGUpdateActiveCfgFromFileToAllK7XHBAs},
    {{kBirch, 0, 0}, ZMFGUpdateActiveCfgFromFileToBirchHBAPort, ZMFGUpdateActiveCfgFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateActiveCfgFromFileToCedarHBAPort, ZMFGUpdateActiveCfgFromFileToAllCedarHBAs},
};
}  // namespace

extern "C" {

int ZMFGUpdateActiveCfgFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, 1803, kActiveCfgRoutes, 3);
}

int ZMFGUpdateActiveCfgFromFileToAllHBAs(const char* path, int selector) { return all_dispatch(path, selector, kActiveCfgRoutes, 3); }

int ZMFGUpdateDefaultCfgFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector) {
  // The adapter decides which area is written. activecfg_k7x has the same signature, so a mix-up
  // would compile, write region 0x93 and still report under 1804.
  return family_port(port, path, selector, 1804, only_k7x, defaultcfg_k7x);
}

int ZMFGUpdateDefaultCfgFromFileToAllK7XHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1804, true, only_k7x, ZMFGUpdateDefaultCfgFromFileToK7XHBAPort, nullptr});
}

int ZMFGUpdateDefaultCfgFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1804, only_birch, defaultcfg_birch);
}

int ZMFGUpdateDefaultCfgFromFileToAllBirchHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1804, true, only_birch, ZMFGUpdateDefaultCfgFromFileToBirchHBAPort, nullptr});
}

int ZMFGUpdateDefaultCfgFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector) {
  return family_port(port, path, selector, 1804, only_cedar, defaultcfg_cedar);
}

int ZMFGUpdateDefaultCfgFromFileToAllCedarHBAs(const char* path, int selector) {
  return family_all(path, selector, {0, 1804, true, only_cedar, ZMFGUpdateDefaultCfgFromFileToCedarHBAPort, nullptr});
}

}  // extern "C"

namespace {
// These rows must name the DefaultCfg wrappers: the ActiveCfg ones have identical types and would
// send the template to the active area instead.
const Route kDefaultCfgRoutes[] = {
    {{kK7x, 0, 0}, ZMFGUpdateDefaultCfgFromFileToK7XHBAPort, ZMFGUpdateDefaultCfgFromFileToAllK7XHBAs},
    {{kBirch, 0, 0}, ZMFGUpdateDefaultCfgFromFileToBirchHBAPort, ZMFGUpdateDefaultCfgFromFileToAllBirchHBAs},
    {{kCedar, 0, 0}, ZMFGUpdateDefaultCfgFromFileToCedarHBAPort, ZMFGUpdateDefaultCfgFromFileToAllCedarHBAs},
};
}  // namespace

extern "C" {

int ZMFGUpdateDefaultCfgFromFileToHBAPort(SDMDevice* port, const char* path, int selector) {
  return port_dispatch(port, path, selector, 1804, kDefaultCfgRoutes, 3);
}

int ZMFGUpdateDefaultCfgFromFileToAllHBAs(const char* path, int selector) { return all_dispatch(path, selector, kDefaultCfgRoutes, 3); }

}  // extern "C"
