#include "drvapi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kVersion[] = "v1.0.0.01 Stubbed DRVAPI";
static_assert(sizeof(kVersion) - 1 == 24);

void announce(const char* name) {
  std::printf("\n\n %s Called \n\n", name);
  std::fflush(stdout);
}

}  // namespace

extern "C" {

ILD_API_FEATURES g_DrvapiFeatures = {};
std::uint8_t ILD_FW_MAILBOXES[64] = {};

std::int32_t ILDInit(void*) {
  g_DrvapiFeatures = ILD_API_FEATURES{};
  announce("ILDInit");
  return 0;
}

std::int32_t ILDCleanUp(std::uint32_t) {
  announce("ILDCleanUp");
  return 0;
}

std::int32_t ILDOpenDeviceiSCSI(std::uint32_t, std::uint32_t*, void*) {
  announce("ILDOpenDeviceiSCSI");
  return 0;
}

std::int32_t ILDCloseDeviceiSCSI(std::uint32_t) {
  announce("ILDCloseDeviceiSCSI");
  return 0;
}

std::int32_t ILDDisableACB(std::uint32_t, std::uint32_t) {
  announce("ILDDisableACB");
  return 0;
}

std::int32_t ILDSetACB(std::uint32_t, std::uint32_t, void*) {
  announce("ILDSetACB");
  return 0;
}

std::int32_t ILDGetACB(std::uint32_t, std::uint32_t, void*) {
  announce("ILDGetACB");
  return 0;
}

std::int32_t ILDSetInteractiveSendTarget(std::uint32_t, void*, std::uint32_t, std::uint32_t*, std::uint32_t*, void*) {
  std::printf("Entered ILDSetInteractiveSendTarget()\n");
  std::fflush(stdout);
  return 0;
}

std::int32_t ILDGetVersion(char* buffer, std::uint32_t length) {
  if (buffer == nullptr || length == 0) return 0;
  std::memset(buffer, 0, length);
  // The text ends inside the caller's field, cut to fit when it is short.
  std::memcpy(buffer, kVersion, std::min<std::uint32_t>(length - 1, sizeof(kVersion) - 1));
  return 0;
}

std::int32_t ILDGetAPIFeatures(ILD_API_FEATURES* features) {
  if (features != nullptr) *features = g_DrvapiFeatures;
  return 0;
}

std::int32_t ILDSetAPIFeatures(const ILD_API_FEATURES* features) {
  if (features != nullptr) g_DrvapiFeatures = *features;
  return 0;
}

// The rest of the driver API: success, outputs left as the caller passed them.
// Arguments are declared as the driver API defines them, so a caller that
// binds these by name passes what it always passes.
#define ZV_STUB(name, ...)                         \
  ZV_EXPORT std::int32_t name(__VA_ARGS__) { return 0; }

using u32 = std::uint32_t;
ZV_STUB(ILDGetRawFlashData, u32, u32, u32, u32, u32*, void*)
ZV_STUB(ILDSetRawFlashData, u32, u32, u32, u32, void*)
ZV_STUB(ILDGet4xxxNVRamData, u32, u32, u32, u32, u32*, void*)
ZV_STUB(ILDSet4xxxNVRamData, u32, u32, u32, u32, void*)
ZV_STUB(ILDHBAReset, u32, void*)
ZV_STUB(ILDGetISCSIHBANode, u32, void*)
ZV_STUB(ILDHBAGetSysInfo, u32, void*)
ZV_STUB(ILDGetFWSysInfo, u32, void*)
ZV_STUB(ILDGetFWState, u32, void*)
ZV_STUB(ILDGetFWDetailInfo, u32, void*)
ZV_STUB(ILDGetISCSIHBAPortal, u32, void*)
ZV_STUB(ILDGetDriverInfo, u32, void*)
ZV_STUB(ILDGetChipInfo, u32, void*)
ZV_STUB(ILDGetIPState, u32, u32, void*)
ZV_STUB(ILDSendSCSIPassThru, u32, void*, u32, void*, u32, u32*)
ZV_STUB(ILDGetStatistics, u32, void*)
ZV_STUB(ILDGetRamInitFW, u32, void*)
ZV_STUB(ILDGetRamDDB, u32, u32, void*)
ZV_STUB(ILDSetRamDDB, u32, u32, void*)
ZV_STUB(ILDGetPersistDDB, u32, u32, u32, void*)
ZV_STUB(ILDSetPersistDDB, u32, u32, u32, void*)
ZV_STUB(ILDSetDDBBootTgt, u32, u32)
ZV_STUB(ILDDeleteDDB, u32, void*)
ZV_STUB(ILDGetTargetList, u32, void*)
ZV_STUB(ILDGetDefaultDDB, u32, void*)
ZV_STUB(ILDGetCurrentDDBIP, u32, u32, void*)
ZV_STUB(ILDGetISCSIHBADiscPortal, u32, u32, void*)
ZV_STUB(ILDGetISCSIDiscNode, u32, u32, void*)
ZV_STUB(ILDDiagPing, u32, void*)
ZV_STUB(ILDDiagTest, u32, void*)
ZV_STUB(ILDGetCoreDump, u32, void*)
ZV_STUB(ILDRestoreFactorDefaults, u32, void*)
ZV_STUB(ILDGetNeighborCache, u32, u32, u32, void*)
ZV_STUB(ILDGetDestinationCache, u32, u32, u32, void*)
ZV_STUB(ILDGetDefaultRouter, u32, u32, u32, void*)
ZV_STUB(ILDGetLocalPrefixList, u32, u32, u32, void*)
ZV_STUB(ILDRegisterAEN, u32, void*)
ZV_STUB(ILDGetAEN, u32, u32, void*, u32*)
ZV_STUB(ILDSetISNSServer, u32, void*)
ZV_STUB(ILDGetISNSServer, u32, void*)
ZV_STUB(ILDGetISNSTargetBuffer, u32, u32, u32*, void*)
ZV_STUB(ILDGetISNSDiscoveredTargetsV1, u32, u32, u32*, void*)
ZV_STUB(ILDLogOutDDB, u32, void*)
ZV_STUB(ILDGetConnErrorTable, u32, u32, u32*, void*)
ZV_STUB(ILDGetARPTable, u32, u32, u32, void*)
ZV_STUB(ILDGetDCBXInfo, u32, u32)
#undef ZV_STUB

}  // extern "C"
